// The identity of this PC that every request to the service names and the games can read: a
// persistent device id, the MAC-like text the service sees derived from it, the device's
// display name, its kind and the system's version label.
//
// The id is made once per user and then read back: from the file "device-id" in the data
// folder, else from the copy in the secure storage, else derived from the machine id (an
// HMAC of /etc/machine-id, so the machine id itself never leaves the PC), else a random v4
// UUID. The first process that creates the file exclusively decides the id; a process that
// loses that race adopts what the file holds. Windows processes starting at once thus agree.
// The copy in the secure storage is written only where the storage takes it without asking
// the user (SecureStorage::writeIfOpen): the questions are left to the sign-in.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

class SecureStorage;

struct DeviceIdentity {
  QString deviceId;
  QString deviceName;  // "Linux · " + host name, at most 100 UTF-16 code units
  QString kind;        // "Linux PC"
  QString osLabel;
};

// Where the id is kept and where it comes from the first time.
struct DeviceIdSources {
  std::optional<QString> idFile;  // the "device-id" file; none: only the secure storage keeps it
  SecureStorage* storage = nullptr;
  QString machineIdFile = QStringLiteral("/etc/machine-id");
  // False: the storage is read, never written (a window other than the main one, before any
  // sign-in: its write of the copy would be the first to the keyring, which asks the user for
  // a new keyring's password).
  bool writeStorageCopy = true;
};

// The id as it is found or made; never fails for lack of a source. The lookup ends, unfinished,
// when the context goes (the owner of the storage it uses).
QFuture<QString> loadOrCreateDeviceId(QObject& context, DeviceIdSources sources);
// The whole identity of this PC.
QFuture<DeviceIdentity> readDeviceIdentity(QObject& context, DeviceIdSources sources, QString hostName, QString osText);

// The process's identity, looked up on the first call and shared by every later one.
class DeviceIdentityLoader final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeviceIdentityLoader)

 public:
  DeviceIdentityLoader(DeviceIdSources sources, QObject* parent = nullptr);
  QFuture<DeviceIdentity> load();

 private:
  DeviceIdSources m_sources;
  std::optional<QFuture<DeviceIdentity>> m_result;
};

// An app-specific id derived from the machine id file (32 hexadecimal digits) as a lower-case
// v4 UUID; none when the file is missing or holds something else.
std::optional<QString> readMachineGuid(const QString& machineIdFile);
QString randomUuidV4();
// The first 16 bytes as a lower-case UUID text with the version 4 and variant bits set.
QString uuidV4Text(QByteArray bytes);
// The device text sent as "mac": six upper-case hexadecimal pairs joined by ":", the first with
// the bits of a locally administered unicast address, derived from the device id so that a PC
// keeps its value.
QString deviceMacFromId(const QString& deviceId);
// The "X-Device-Name" value: the trimmed name, at most 100 code points, URI-component encoded;
// none for a blank name.
std::optional<QString> encodeDeviceName(const QString& name);
// The version text, with "Windows 10" read as "Windows 11" from build 22000 on.
QString windowsVersionLabel(const QString& text);

// The platform's parts of the identity.
QString deviceNamePrefix();  // "Linux · "
QString deviceKind();        // "Linux PC"
// The operating system's version text, for the user agent and the label alike.
QString operatingSystemText();
QString hostName();
