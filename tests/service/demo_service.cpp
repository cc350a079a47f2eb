/*
 * Fills the modules of a running test service with one account and sample records that refer to
 * each other by id, then puts the screen service on top. The constructor does it all in one pass:
 * the console hooks and the picture route first, then the account and its records, and the screens
 * last. Pictures are drawn from a path alone, so the route and the icons need no image files.
 * Times are counted back from the moment of the start, which keeps the records looking recent.
 */
#include "demo_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include "screen_service.h"

namespace testservice {
namespace {

// The time is UTC, so Qt::ISODate ends it with "Z"; isoAgo(3600) is an hour ago, in whole seconds.
std::string isoAgo(qint64 seconds) {
  return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate).toStdString();
}

}  // namespace

QByteArray DemoService::pictureFor(const QByteArray& path) {
  // The first hash byte picks the hue, so a path keeps its colour from run to run. It is read as
  // unsigned because a negative hue is not valid: 0 gives 0, 128 gives 180 and 255 gives 359, the
  // highest hue.
  const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256);
  // A strong colour of the path's own, so that a picture shown is never taken for a placeholder.
  const QColor colour = QColor::fromHsv(quint8(hash[0]) * 359 / 255, 170, 215);
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(colour);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  // A head and shoulders, both centred on x = 48 of the 96 pixels; the shoulders run from y = 56
  // to the bottom edge.
  p.drawEllipse(QRectF(30, 14, 36, 36));
  p.drawRoundedRect(QRectF(16, 56, 64, 40), 18, 18);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

DemoService::DemoService(Modules m, bool useVnc, std::function<void(const QString& line)> print) {
  // print is captured by copy, since the modules keep calling this hook after the constructor has
  // returned.
  auto mailed = [print](const QString& what, const QString& to, const QString& code) {
    print(QStringLiteral("[thư] ") + what + QStringLiteral(" cho ") + to + QStringLiteral(": ") + code);
  };
  m.accounts.mailed = mailed;
  m.recovery.mailed = mailed;

  // Pictures at site paths, as the real service gives avatars and logos.
  m.server.routePrefix("/uploads/", [](const Request& r) {
    // Nothing is looked up: whatever path below the prefix is asked for gets a picture, so the
    // avatar and logo paths used further down need no entry of their own.
    Response answer;
    answer.contentType = "image/png";
    answer.body = pictureFor(r.path);
    return answer;
  });
  m.accounts.config = {
      {"allowRegistration", true},
      {"community",
       Json::array({{{"name", "Nhóm Kavrilo Trên Facebook — Hỏi Đáp, Chia Sẻ Game Và Mẹo Treo Tab"},
                     {"url", "https://example.org/kavrilo-group"},
                     {"logoUrl", "/uploads/community-group.png"}},
                    {{"name", "Kênh Tin"}, {"url", "https://example.org/kavrilo-news"}}})}};

  // The pointer is kept for account(), so the account must stay at this address as long as the
  // demo service is used.
  m_account = &m.accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
  AccountService::Account& a = *m_account;
  a.user["displayName"] = "An Nguyễn";
  a.user["avatarUrl"] = "/uploads/avatar-an.png";
  a.user["phone"] = "0901234567";
  a.user["emailVerifiedAt"] = isoAgo(86400 * 30);

  // Added from oldest to newest: three days, one day, one hour and two minutes ago. The first two
  // pass true and count as read.
  m.notifications.add(QStringLiteral("n1"), QStringLiteral("Chào mừng bạn"), QStringLiteral("Tài khoản demo đã sẵn sàng."),
                      QString::fromStdString(isoAgo(86400 * 3)), true);
  m.notifications.add(QStringLiteral("n2"), QStringLiteral("Bảo trì xong"), QStringLiteral("Cloud đã chạy lại bình thường."),
                      QString::fromStdString(isoAgo(86400)), true);
  m.notifications.add(QStringLiteral("n3"), QStringLiteral("Phiên bản game đã duyệt"),
                      QStringLiteral("Ninja School 2 dùng được cho tab mới."), QString::fromStdString(isoAgo(3600)));
  m.notifications.add(QStringLiteral("n4"), QStringLiteral("Tab Ninja farm đã khởi động lại"),
                      QStringLiteral("Theo lịch khởi động lại lúc 04:00."), QString::fromStdString(isoAgo(120)));

  // The returned reference is filled in before the next add(), so it doesn't matter whether adding
  // moves the earlier sessions.
  Json& here = m.sessions.add(QStringLiteral("s1"), QStringLiteral("Kavrilo/1.2.0 (Windows; Windows 11 Build 22631)"), true);
  here["deviceName"] = "Máy Demo";
  here["ip"] = "127.0.0.1";
  here["lastUsedAt"] = isoAgo(30);
  Json& web = m.sessions.add(QStringLiteral("s2"),
                             QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/126.0 Safari/537.36"));
  web["ip"] = "203.0.113.7";
  web["lastUsedAt"] = isoAgo(7200);
  Json& ended = m.sessions.add(QStringLiteral("s3"), QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) "
                                                                    "AppleWebKit/605.1.15 Version/17.5 Mobile/15E148 Safari/604.1"),
                               false, false);
  ended["revokedAt"] = isoAgo(86400 * 2);
  ended["revokedReason"] = "USER_REVOKED";

  m.cloud.addIcon(QStringLiteral("ninja"), pictureFor("/icons/ninja"));
  m.cloud.addIcon(QStringLiteral("avatar"), pictureFor("/icons/avatar"));
  // Ends in a slash, so icons + "ninja" is "/api/v1/test/icons/ninja", the address of the icon
  // added above.
  const std::string icons = "/api" + CloudService::iconPath(QString()).toStdString();
  m.cloud.addVersion({{"id", "v1"}, {"name", "Ninja School 2"}, {"midletName", "Ninja"}, {"midletVersion", "2.0.1"},
                      {"screenWidth", 240}, {"screenHeight", 320}, {"iconUrl", icons + "ninja"}, {"status", "APPROVED"}});
  m.cloud.addVersion({{"id", "v2"}, {"name", "Avatar Sân Chơi"}, {"midletName", "Avatar"}, {"midletVersion", "1.4"},
                      {"screenWidth", 320}, {"screenHeight", 240}, {"iconUrl", icons + "avatar"}, {"status", "APPROVED"}});
  m.cloud.addVersion({{"id", "v3"}, {"name", "Ninja School Mod"}, {"midletName", "Ninja"}, {"own", true},
                      {"fileName", "ninja-mod.jar"}, {"size", 412345}, {"status", "PENDING"}});
  m.cloud.addVersion({{"id", "v4"}, {"name", "Game Lạ"}, {"midletName", "La"}, {"own", true}, {"fileName", "game-la.jar"},
                      {"size", 98765}, {"status", "REJECTED"}, {"reviewNote", "File không chạy được trên máy ảo"}});
  // tabCount has to agree with the tabs added below for this rental. With 2 of 3 slots taken, one
  // clone succeeds and a second is answered 409 "NO_FREE_SLOT".
  m.cloud.addRental(a.id, {{"id", "r1"}, {"number", 1}, {"planName", "Gói 3 Tab"}, {"state", "ACTIVE"}, {"tabCount", 2},
                           {"slots", 3}, {"endsAt", QDateTime::currentDateTimeUtc().addDays(20).toString(Qt::ISODate).toStdString()},
                           {"plan", {{"maxScreenWidth", 480}, {"maxScreenHeight", 640}}}});
  // The rental and game ids must be those added above. The game's fields are a copy, so a change
  // to version v1 has to be repeated here.
  m.cloud.addTab(a.id, {{"id", "t1"}, {"number", 1}, {"name", "Ninja farm"}, {"enabled", true}, {"status", "running"},
                        {"hostOnline", true}, {"screenWidth", 240}, {"screenHeight", 320},
                        {"rental", {{"id", "r1"}, {"runnable", true}}},
                        {"game", {{"id", "v1"}, {"name", "Ninja School 2"}, {"iconUrl", icons + "ninja"}, {"midletName", "Ninja"}}},
                        {"usage", {{"cpuPercent", 12.4}, {"memMb", 96}}},
                        {"restartSchedule", Json::array({{{"time", "04:00"}, {"days", {1, 2, 3, 4, 5, 6, 7}}}})}});
  m.cloud.addTab(a.id, {{"id", "t2"}, {"number", 2}, {"name", "Avatar"}, {"enabled", false}, {"status", "stopped"},
                        {"hostOnline", true}, {"screenWidth", 320}, {"screenHeight", 240},
                        {"rental", {{"id", "r1"}, {"runnable", true}}},
                        {"game", {{"id", "v2"}, {"name", "Avatar Sân Chơi"}, {"iconUrl", icons + "avatar"}}}});
  // Comes last, so that the account and its tabs are in place when the screen service is given the
  // modules.
  m_screens = std::make_unique<ScreenService>(m.server, m.accounts, m.cloud, useVnc);
  print(m_screens->describe());
}

// Defined here, where ScreenService is a complete type; the header only declares it, and
// unique_ptr can't delete an incomplete type.
DemoService::~DemoService() = default;

}  // namespace testservice
