// How a sign-in session reads on the sessions page: the device (this app with its device name,
// or the browser), the operating system from the user agent, and why an ended session ended.
#pragma once

#include <QString>

#include <optional>

#include "account/account_records.h"

QString sessionOsLabel(const UserSession& session);
QString sessionDeviceLabel(const UserSession& session);
// The reason codes are the service's, compared exactly; no reason and never revoked reads as an
// expired sign-in.
QString sessionEndReasonLabel(const std::optional<QString>& reason, bool revoked);
// This app's own sessions (on this PC or another) carry its user agent.
bool isAppSession(const UserSession& session);
