// Pages of the service's web site, opened in the user's browser (signed in when the account can
// give a signed link), and the about box. One site page is opened at a time per process: a
// request while one is on its way is dropped.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Opens the site page at path (beginning with "/"). Completes when the page was opened, its
// plain address copied to the clipboard (no browser: with the info toast), or the call dropped.
QFuture<void> openSitePage(QWidget* context, const QString& path);
// Whether a site page is being opened now.
bool sitePageBusy();
// Replaces how addresses are handed to the desktop (tests); an empty function restores
// QDesktopServices::openUrl. Answers whether the address was opened.
void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);

// The about box: the product's mark, name, version and site.
void showAboutDialog(QWidget* context);
// Its three centred lines.
QStringList aboutLines();
