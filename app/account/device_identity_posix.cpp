#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSysInfo>

#include "account/device_identity.h"

namespace {

// The application's own key for deriving its id from the machine id, as systemd recommends
// (sd_id128_get_machine_app_specific): the machine id stays on the PC, and other programs that
// derive theirs get other ids.
constexpr unsigned char kAppId[16] = {0x5c, 0x3e, 0x8f, 0x2a, 0x9b, 0x1d, 0x4e, 0x7a,
                                      0x8c, 0x6f, 0x2d, 0x4b, 0x1a, 0x7e, 0x9f, 0x03};

}  // namespace

std::optional<QString> readMachineGuid(const QString& machineIdFile) {
  QFile file(machineIdFile);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.read(64).trimmed();
  static const QByteArray kHex = "0123456789abcdefABCDEF";
  if (text.size() != 32) return std::nullopt;
  for (const char c : text)
    if (!kHex.contains(c)) return std::nullopt;
  const QByteArray machine = QByteArray::fromHex(text);
  QByteArray digest = QMessageAuthenticationCode::hash(
      QByteArray(reinterpret_cast<const char*>(kAppId), sizeof kAppId), machine, QCryptographicHash::Sha256);
  return uuidV4Text(digest);
}

QString deviceNamePrefix() { return QStringLiteral("Linux · "); }

QString deviceKind() { return QStringLiteral("Linux PC"); }

QString operatingSystemText() { return QSysInfo::prettyProductName(); }

QString hostName() { return QSysInfo::machineHostName(); }
