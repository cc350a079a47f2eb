#include "account/device_identity.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "account/secure_storage.h"
#include "base/coroutine.h"
#include "base/file_ops.h"
#include "base/app_errors.h"
#include "base/app_log.h"

namespace {

const QString kStorageKey = QStringLiteral("sorvane.device_id");
// A device-id file longer than this holds no id (it is not read whole).
constexpr qint64 kMaxIdFileBytes = 4096;

// The trimmed text of the device-id file; empty when it is missing, unreadable or too long.
QString readIdFile(const QString& path) {
  try {
    const QByteArray bytes = readWholeFile(path, kMaxIdFileBytes);
    if (bytes.size() > kMaxIdFileBytes) return QString();
    return QString::fromUtf8(bytes).trimmed();
  } catch (const std::exception&) {
    return QString();
  }
}

// Creates the file with the id, unless it exists (another process was first).
bool createIdFile(const QString& path, const QString& id) {
  try {
    makeFolders(QFileInfo(path).path());
    createFileExclusive(path, id.toUtf8());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

QFuture<QString> loadOrCreateDeviceId(QObject&, DeviceIdSources sources) {
  if (sources.idFile) {
    QFuture<QString> read = QtConcurrent::run(readIdFile, *sources.idFile);
    const QString id = co_await read;
    if (!id.isEmpty()) co_return id;
  }
  QString id;
  if (sources.storage) {
    try {
      QFuture<std::optional<QString>> stored = sources.storage->read(kStorageKey);
      id = (co_await stored).value_or(QString());
    } catch (const std::exception& e) {
      appLog(QStringLiteral("Kho bảo mật lỗi: ") + errorText(e));
    }
  }
  if (id.isEmpty()) {
    QFuture<std::optional<QString>> machine = QtConcurrent::run(readMachineGuid, sources.machineIdFile);
    id = (co_await machine).value_or(QString());
  }
  if (id.isEmpty()) id = randomUuidV4();
  if (sources.idFile) {
    const QString path = *sources.idFile;
    QFuture<QString> created = QtConcurrent::run([path, id] { return createIdFile(path, id) ? id : readIdFile(path); });
    const QString kept = co_await created;
    // Another process made the file first: its id is the one.
    if (!kept.isEmpty() && kept != id) co_return kept;
  }
  // The second copy, only where the storage takes it without a question: at the first start a
  // keyring with no default collection would meet the user with its "new keyring" password
  // prompt before anything needs a secret. A failure or a refusal leaves only the file.
  if (sources.storage && sources.writeStorageCopy) sources.storage->writeIfOpen(kStorageKey, id);
  co_return id;
}

QFuture<DeviceIdentity> readDeviceIdentity(QObject& context, DeviceIdSources sources, QString hostName, QString osText) {
  QString name = deviceNamePrefix() + hostName;
  QFuture<QString> idJob = loadOrCreateDeviceId(context, std::move(sources));
  const QString id = co_await idJob;
  if (name.size() > 100) name.truncate(100);
  co_return DeviceIdentity{id, name, deviceKind(), windowsVersionLabel(osText)};
}

DeviceIdentityLoader::DeviceIdentityLoader(DeviceIdSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {}

QFuture<DeviceIdentity> DeviceIdentityLoader::load() {
  if (!m_result) m_result = readDeviceIdentity(*this, m_sources, hostName(), operatingSystemText());
  return corofuture::share(*m_result);
}

QString uuidV4Text(QByteArray bytes) {
  bytes.resize(16);
  bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
  bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(bytes.toHex());
  return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
         hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

QString randomUuidV4() {
  QByteArray bytes(16, Qt::Uninitialized);
  for (char& b : bytes) b = char(QRandomGenerator::system()->bounded(256));
  return uuidV4Text(bytes);
}

QString deviceMacFromId(const QString& deviceId) {
  QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("kavrilo") + deviceId.toUtf8(), QCryptographicHash::Sha256);
  digest.truncate(6);
  digest[0] = char((quint8(digest[0]) & 0xFC) | 0x02);
  QStringList pairs;
  for (const char byte : std::as_const(digest)) pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
  return pairs.join(QLatin1Char(':'));
}

std::optional<QString> encodeDeviceName(const QString& name) {
  QString text = name.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QList<uint> points = text.toUcs4();
  if (points.size() > 100) text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 100);
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString windowsVersionLabel(const QString& text) {
  static const QRegularExpression build(QStringLiteral("Build (\\d+)"));
  const QRegularExpressionMatch m = build.match(text);
  bool ok = false;
  const qint64 number = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
  if (!ok || number < 22000) return text;
  QString out = text;
  const qsizetype at = out.indexOf(QLatin1String("Windows 10"));
  if (at >= 0) out.replace(at, 10, QStringLiteral("Windows 11"));
  return out;
}
