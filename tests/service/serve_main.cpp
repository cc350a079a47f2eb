// The test service as a program of its own, for tests that run the real application against
// it: it prints "base <API base URL>" and "ca <CA file>" (for VQX_API_BASE_URL and
// VQX_API_CA_FILE), one line each, and serves until it is ended. It holds the account "an"
// with the password "matkhau123"; each "--game <id> <name> <jar>" adds a game of the plan's
// catalogue with that jar as its file, read at every request (while it cannot be read, a file
// the service lacks).
//
// With "--demo" the account holds a few of each record, every code and token the service would
// mail is printed on the console, and the tabs' screens are served (demo_service.h);
// "--no-vnc" keeps the screens on the service's own moving picture even when Xtigervnc is
// installed.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

#include "account_service.h"
#include "catalogue_service.h"
#include "cloud_service.h"
#include "demo_service.h"
#include "https_server.h"
#include "notification_service.h"
#include "recovery_service.h"
#include "session_service.h"

int main(int argc, char** argv) {
  bool demo = false;
  for (int i = 1; i < argc; ++i) demo = demo || QByteArray(argv[i]) == "--demo";
  // The demo draws its pictures, without a display.
  if (demo) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> app =
      demo ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  testservice::Server server;
  testservice::AccountService accounts(server);
  testservice::NotificationService notifications(server, accounts);
  testservice::CloudService cloud(server, accounts);
  testservice::RecoveryService recovery(server, accounts);
  testservice::SessionService sessions(server, accounts);
  QTextStream out(stdout);
  std::unique_ptr<testservice::DemoService> demoService;
  if (demo) {
    demoService = std::make_unique<testservice::DemoService>(
        testservice::DemoService::Modules{server, accounts, notifications, cloud, recovery, sessions},
        !args.contains(QStringLiteral("--no-vnc")), [&out](const QString& line) { out << line << Qt::endl; });
  } else {
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
  }
  testservice::CatalogueService catalogue(server, accounts);
  for (qsizetype i = 1; i + 3 < args.size(); ++i) {
    if (args[i] != QLatin1String("--game")) continue;
    catalogue.add(args[i + 1], args[i + 2], args[i + 3]);
    i += 3;
  }
  out << "base " << server.baseUrl() << "\nca " << testservice::Server::trustedCaFile() << Qt::endl;
  if (demo) out << "tài khoản demo: an / matkhau123" << Qt::endl;
  return app->exec();
}
