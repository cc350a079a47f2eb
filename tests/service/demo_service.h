// The demo mode of the test service program (kv_test_service --demo): a service a person can
// try the account and cloud pages against. It fills the modules with a demo account ("an",
// password "matkhau123") that holds a few of each record: an avatar and community logos at site
// paths, read and unread notifications, two active sign-in sessions and an ended one, a rental
// with a free slot, a running and a stopped tab, game versions (usable ones, a pending and a
// rejected upload); it tells its console every code and token the service "mails" (only the
// service's own, made up for the demo), and serves the tabs' screens (screen_service.h).
// A test tool, not a feature of the player.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "account_service.h"
#include "cloud_service.h"
#include "https_server.h"
#include "notification_service.h"
#include "recovery_service.h"
#include "session_service.h"

namespace testservice {

class ScreenService;

class DemoService {
 public:
  struct Modules {
    Server& server;
    AccountService& accounts;
    NotificationService& notifications;
    CloudService& cloud;
    RecoveryService& recovery;
    SessionService& sessions;
  };
  // print gets one line for the console each time (codes, tokens, what serves the screens).
  DemoService(Modules modules, bool useVnc, std::function<void(const QString& line)> print);
  ~DemoService();

  AccountService::Account& account() { return *m_account; }
  ScreenService& screens() { return *m_screens; }
  // The picture served at a site path ("/uploads/..."), a small PNG of its own colour.
  static QByteArray pictureFor(const QByteArray& path);

 private:
  AccountService::Account* m_account;
  std::unique_ptr<ScreenService> m_screens;
};

}  // namespace testservice
