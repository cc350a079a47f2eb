// The hosting page's ways to the game versions page and the new-tab wizard: each pushes its
// page over the home and, once it is gone and the hosting page still shown, tells the user
// what changed and refreshes the hosting page.
#pragma once

#include <QFuture>

#include "cloud/cloud_records.h"

class AccountController;
class CloudHostingPage;

// The versions page; a full refresh once it is closed.
QFuture<void> openGameVersionsFrom(CloudHostingPage* page, AccountController* account);
// The wizard over the given overview; a created tab is announced and the list refreshed.
QFuture<void> openNewTabFrom(CloudHostingPage* page, AccountController* account, CloudOverview overview);
