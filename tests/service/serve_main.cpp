// The test service as a program of its own, for tests that run the real application against
// it: it prints "base <API base URL>" and "ca <CA file>" (for VQX_API_BASE_URL and
// VQX_API_CA_FILE), one line each, and serves until it is ended. It holds the account "an"
// with the password "matkhau123"; each "--game <id> <name> <jar>" adds a game of the plan's
// catalogue with that jar as its file, read at every request (while it cannot be read, a file
// the service lacks).
#include <QCoreApplication>
#include <QTextStream>

#include "account_service.h"
#include "catalogue_service.h"
#include "https_server.h"
#include "cloud_service.h"
#include "notification_service.h"
#include "recovery_service.h"
#include "session_service.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testservice::Server server;
  testservice::AccountService accounts(server);
  testservice::NotificationService notifications(server, accounts);
  testservice::CloudService cloud(server, accounts);
  testservice::RecoveryService recovery(server, accounts);
  testservice::SessionService sessions(server, accounts);
  accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
  testservice::CatalogueService catalogue(server, accounts);
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 3 < args.size(); ++i) {
    if (args[i] != QLatin1String("--game")) continue;
    catalogue.add(args[i + 1], args[i + 2], args[i + 3]);
    i += 3;
  }
  QTextStream out(stdout);
  out << "base " << server.baseUrl() << "\nca " << testservice::Server::trustedCaFile() << Qt::endl;
  return app.exec();
}
