/*
 * Turns a session's user agent, device name and end reason into the text shown to the user. The
 * operating system and the browser are found by ordered substring tests where the first hit wins,
 * while an end reason must equal its code exactly. Each of the three has a fallback label for
 * input that matches nothing.
 */
#include "account/session_labels.h"

#include <array>
#include <utility>

bool isAppSession(const UserSession& session) { return session.userAgent.startsWith(QLatin1String("Kavrilo/")); }

QString sessionOsLabel(const UserSession& session) {
  // The agent is lowered once, so every marker below must be written in lower case or it can never
  // match.
  const QString agent = session.userAgent.toLower();
  auto has = [&agent](const char* marker) { return agent.contains(QLatin1String(marker)); };
  // Android agents also name Linux, and iPhone agents say "like Mac OS X". Both mobile tests
  // therefore come before the desktop ones; moved below them, an iPhone would read as macOS.
  if (has("android")) return QStringLiteral("Android");
  if (has("iphone") || has("ipad") || has("(ios")) return QStringLiteral("iOS");
  if (has("windows")) return QStringLiteral("Windows");
  if (has("mac")) return QStringLiteral("macOS");
  if (has("linux")) return QStringLiteral("Linux");
  return QStringLiteral("Máy Lạ");
}

QString sessionDeviceLabel(const UserSession& session) {
  if (isAppSession(session)) {
    // An empty device name counts as none and falls through to the app's name with the operating
    // system.
    if (session.deviceName && !session.deviceName->isEmpty()) return *session.deviceName;
    return QStringLiteral("App Kavrilo · ") + sessionOsLabel(session);
  }
  // Chromium-based Edge and Opera agents also name Chrome and Safari: the first marker wins.
  static const std::array<std::pair<const char*, const char*>, 5> browsers{{
      {"Edg/", "Edge"}, {"OPR/", "Opera"}, {"Firefox/", "Firefox"}, {"Chrome/", "Chrome"}, {"Safari/", "Safari"}}};
  // Stays when no marker matches. Unlike the system markers these are case-sensitive, and Chrome
  // must precede Safari because its agents name both.
  QString browser = QStringLiteral("Trình Duyệt");
  for (const auto& [marker, name] : browsers) {
    if (session.userAgent.contains(QLatin1String(marker))) {
      browser = QString::fromUtf8(name);
      break;
    }
  }
  return browser + QStringLiteral(" · ") + sessionOsLabel(session);
}

QString sessionEndReasonLabel(const std::optional<QString>& reason, bool revoked) {
  if (!reason) return revoked ? QStringLiteral("Đã Đăng Xuất") : QStringLiteral("Hết Hạn Đăng Nhập");
  static const std::array<std::pair<const char*, const char*>, 12> labels{{
      {"APP_REPLACED", "Bị Thay Bởi Máy Mới Đăng Nhập"},
      {"USER_REVOKED", "Bạn Đã Gỡ Phiên Này"},
      {"LOGOUT", "Đã Đăng Xuất"},
      {"LOGOUT_ALL", "Đăng Xuất Mọi Máy"},
      {"PASSWORD_CHANGED", "Đổi Mật Khẩu"},
      {"PASSWORD_RESET", "Đặt Lại Mật Khẩu"},
      {"PASSWORD_RESET_BY_ADMIN", "Admin Đặt Lại Mật Khẩu"},
      {"ADMIN_REVOKED", "Admin Gỡ"},
      {"USER_LOCKED", "Tài Khoản Bị Khóa"},
      {"DEVICE_LOCK", "Khóa Thiết Bị"},
      {"SOCIAL_RESET", "Đặt Lại Qua Đăng Nhập Mạng Xã Hội"},
      {"REFRESH_REUSE", "Nghi Lộ Phiên, Tự Đăng Xuất Để Bảo Vệ"},
  }};
  for (const auto& [code, label] : labels)
    if (*reason == QLatin1String(code)) return QString::fromUtf8(label);
  // A code outside the table reads as a plain sign-out instead of showing the raw code; revoked
  // plays no part once a reason is given.
  return QStringLiteral("Đã Đăng Xuất");
}
