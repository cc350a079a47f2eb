// The device identity: where the id comes from and where it is kept, the id derived from the
// machine id, the header texts made from it, and window processes that start at once agreeing
// on one id.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "account/device_identity.h"
#include "account_test_support.h"
#include "app/common/test_files.h"

using namespace accounttest;

namespace {


// Matches a lower-case version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a
// or b. Ids derived from a machine id and random ids are both held to this form.
const QString kUuid = QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// Every test gets a fresh temporary directory and an empty storage, so no id file, stored copy or
// machine id exists until the test puts one there.
class DeviceIdTest : public ::testing::Test {
 protected:
  // The machine id path points into the temporary directory, so the id of the PC running the tests
  // can't leak into a result. With withFile false, idFile keeps its default and the storage is the
  // one place left to keep an id.
  DeviceIdSources sources(bool withFile = true) {
    DeviceIdSources s;
    if (withFile) s.idFile = idFile;
    s.storage = &storage;
    s.machineIdFile = dir.filePath(QStringLiteral("machine-id"));
    return s;
  }

  // Must stay above idFile: members are initialised in declaration order, and idFile's initialiser
  // calls dir.filePath().
  QTemporaryDir dir;
  QString idFile = dir.filePath(QStringLiteral("data/device-id"));
  MemoryStorage storage;
  // Declared last, so it is destroyed first, while the storage and the directory still exist.
  QObject context;
};

TEST_F(DeviceIdTest, TheFileDecidesAndIsReadTrimmed) {
  apptest::writeFile(idFile, "  id-from-file \n");
  storage.values.insert(QStringLiteral("sorvane.device_id"), QStringLiteral("id-from-storage"));
  EXPECT_EQ(await(loadOrCreateDeviceId(context, sources())), QStringLiteral("id-from-file"));
  // Zero reads show that a usable file ends the search before the storage is asked, not merely
  // that the file wins over it.
  EXPECT_EQ(storage.reads, 0);
  EXPECT_EQ(storage.writes, 0);
}

TEST_F(DeviceIdTest, TheStorageCopyRecreatesTheFileAndIsWrittenBackUnchanged) {
  storage.values.insert(QStringLiteral("sorvane.device_id"), QStringLiteral("id-from-storage"));
  EXPECT_EQ(await(loadOrCreateDeviceId(context, sources())), QStringLiteral("id-from-storage"));
  EXPECT_EQ(apptest::readAll(idFile), "id-from-storage");
  // The copy is written once although its value doesn't change.
  EXPECT_EQ(storage.writes, 1);
  EXPECT_EQ(storage.values.value(QStringLiteral("sorvane.device_id")), QStringLiteral("id-from-storage"));
}


TEST_F(DeviceIdTest, AWindowThatMayNotWriteTheStorageStillReadsIt) {
  DeviceIdSources readOnly = sources();
  readOnly.writeStorageCopy = false;
  // A copy there still decides the id of a new file.
  storage.values.insert(QStringLiteral("sorvane.device_id"), QStringLiteral("id-from-storage"));
  EXPECT_EQ(await(loadOrCreateDeviceId(context, readOnly)), QStringLiteral("id-from-storage"));
  EXPECT_EQ(apptest::readAll(idFile), "id-from-storage");
  // A new id is made into the file alone.
  storage.values.clear();
  // The first half left an id in this file, which would decide again and keep the machine id from
  // being used.
  QFile::remove(idFile);
  apptest::writeFile(dir.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789ABCDEF\n");
  const QString id = await(loadOrCreateDeviceId(context, readOnly));
  EXPECT_EQ(QString::fromUtf8(apptest::readAll(idFile)), id);
  // The counter covers both halves of the test, the recreated file as well as the new id.
  EXPECT_EQ(storage.writes, 0);
  EXPECT_TRUE(storage.values.isEmpty());
}

// A keyring with no default collection would ask for a new keyring's password at the first
// start: the copy waits until the storage takes it without a question.
TEST_F(DeviceIdTest, TheCopyIsWrittenOnlyWhereTheStorageAsksNothing) {
  apptest::writeFile(dir.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789ABCDEF\n");
  storage.asks = true;
  const QString id = await(loadOrCreateDeviceId(context, sources()));
  EXPECT_EQ(QString::fromUtf8(apptest::readAll(idFile)), id);
  // The quiet attempt is counted even though the storage refuses it, and nothing falls back to a
  // write that could prompt.
  EXPECT_EQ(storage.quietWrites, 1);
  EXPECT_EQ(storage.writes, 0) << "no write that may ask";
  EXPECT_TRUE(storage.values.isEmpty());
  // Where it asks nothing, the copy is kept.
  storage.asks = false;
  // With the file gone and the storage still empty, the id has to be derived again. The same
  // machine id gives the same result, so it can be compared with the first one.
  QFile::remove(idFile);
  EXPECT_EQ(await(loadOrCreateDeviceId(context, sources())), id);
  EXPECT_EQ(storage.values.value(QStringLiteral("sorvane.device_id")), id);
}

TEST_F(DeviceIdTest, AFileOfBlanksOrOfAMegabyteHoldsNoId) {
  // The blanks trim down to nothing, while the megabyte of letters is too long to be taken as an
  // id. Both cases fall through to the storage.
  for (const QByteArray& content : {QByteArray(" \t\n  "), QByteArray(1024 * 1024, 'a')}) {
    SCOPED_TRACE(content.size());
    apptest::writeFile(idFile, content);
    storage.values.insert(QStringLiteral("sorvane.device_id"), QStringLiteral("kept"));
    EXPECT_EQ(await(loadOrCreateDeviceId(context, sources())), QStringLiteral("kept"));
    // The file stays as it was; the storage keeps the id for every process.
    EXPECT_EQ(apptest::readAll(idFile), content);
  }
}

TEST_F(DeviceIdTest, WithoutFileOrStorageTheMachineIdGivesAStableAppSpecificId) {
  apptest::writeFile(dir.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789ABCDEF\n");
  const QString id = await(loadOrCreateDeviceId(context, sources()));
  EXPECT_TRUE(QRegularExpression(kUuid).match(id).hasMatch()) << id.toStdString();
  // The hyphens are removed first, since they would otherwise hide a run of the raw machine id
  // copied into the UUID.
  EXPECT_FALSE(QString(id).remove(QLatin1Char('-')).contains(QStringLiteral("0123456789abcdef")));
  EXPECT_EQ(readMachineGuid(dir.filePath(QStringLiteral("machine-id"))), QString::fromUtf8(apptest::readAll(idFile)));
  EXPECT_EQ(storage.values.value(QStringLiteral("sorvane.device_id")), QString::fromUtf8(apptest::readAll(idFile)));
}

TEST_F(DeviceIdTest, AMachineIdThatIsNotOneGivesARandomId) {
  // One is too short at 16 digits, one has 32 characters but ends in g, which is not a hex digit,
  // and one is empty.
  for (const QByteArray& content : {QByteArray("0123456789abcdef"), QByteArray("0123456789abcdef0123456789abcdeg"), QByteArray()}) {
    SCOPED_TRACE(content.toStdString());
    apptest::writeFile(dir.filePath(QStringLiteral("machine-id")), content);
    EXPECT_EQ(readMachineGuid(dir.filePath(QStringLiteral("machine-id"))), std::nullopt);
  }
  QFile::remove(idFile);
  // The machine id file still holds the empty content of the last pass, so this id can't be
  // derived and is a random one.
  const QString id = await(loadOrCreateDeviceId(context, sources()));
  EXPECT_TRUE(QRegularExpression(kUuid).match(id).hasMatch());
  EXPECT_NE(randomUuidV4(), randomUuidV4());
}

TEST_F(DeviceIdTest, AFailingStorageIsLoggedAndSkipped) {
  storage.failing = true;
  LogCapture log;
  const QString id = await(loadOrCreateDeviceId(context, sources()));
  EXPECT_TRUE(log.text().contains(u8("Kho bảo mật lỗi: kho hỏng")));
  // The failure costs the storage copy but not the id, which still reaches the file.
  EXPECT_EQ(QString::fromUtf8(apptest::readAll(idFile)), id);
}

TEST_F(DeviceIdTest, WithoutAFileOnlyTheStorageKeepsTheId) {
  const QString id = await(loadOrCreateDeviceId(context, sources(false)));
  EXPECT_EQ(storage.values.value(QStringLiteral("sorvane.device_id")), id);
  EXPECT_FALSE(QFileInfo::exists(idFile));
  // There is no machine id file here, so a second id made afresh would be random and differ.
  // Equality shows that it came from the storage.
  EXPECT_EQ(await(loadOrCreateDeviceId(context, sources(false))), id);
}

// A window process in miniature: prints the id it settles on.
TEST(DeviceIdChild, PrintsItsId) {
  // The variable is set by the parent test for its children. In an ordinary run it is missing and
  // the case skips itself.
  const QString file = qEnvironmentVariable("KV_DEVICE_ID_FILE");
  if (file.isEmpty()) GTEST_SKIP() << "run by DeviceIdRace";
  DeviceIdSources s;
  s.idFile = file;
  // With no machine id to derive from, each child would make up its own random id, so agreement
  // can come only through the shared file.
  s.machineIdFile = QStringLiteral("/nonexistent/machine-id");
  QObject context;
  std::printf("device-id=%s\n", await(loadOrCreateDeviceId(context, s)).toUtf8().constData());
}

TEST(DeviceIdRace, ProcessesStartingAtOnceKeepOneId) {
  QTemporaryDir dir;
  // The data folder doesn't exist yet, so the children also compete to create it.
  const QString file = dir.filePath(QStringLiteral("data/device-id"));
  std::vector<std::unique_ptr<QProcess>> children;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KV_DEVICE_ID_FILE"), file);
  // Each child runs its one case whole, whatever part of the suite this process runs.
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) env.remove(QString::fromLatin1(name));
  // All six are started before the first is waited for; waiting inside this loop would run them
  // one after another and remove the race.
  for (int i = 0; i < 6; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DeviceIdChild.*")});
    children.push_back(std::move(p));
  }
  QSet<QString> ids;
  for (auto& p : children) {
    // If this fails, the test returns and the QProcess destructors kill the children still
    // running, before the directory declared above them is removed.
    ASSERT_TRUE(p->waitForFinished(60000));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("device-id=(\\S+)")).match(QString::fromUtf8(p->readAllStandardOutput()));
    ASSERT_TRUE(m.hasMatch());
    ids.insert(m.captured(1));
  }
  EXPECT_EQ(ids.size(), 1);
  // The agreed id must also be the one on disk, or the next start would come up with a different
  // one.
  EXPECT_EQ(QString::fromUtf8(apptest::readAll(file)), *ids.begin());
}

TEST(DeviceIdentityRead, NamesThePcAndMemoisesTheLookup) {
  QTemporaryDir dir;
  MemoryStorage storage;
  QObject context;
  DeviceIdSources s;
  s.idFile = dir.filePath(QStringLiteral("device-id"));
  s.storage = &storage;
  const DeviceIdentity identity =
      await(readDeviceIdentity(context, s, QString(120, QLatin1Char('h')), QStringLiteral("Microsoft Windows 10 Pro Build 22631")));
  // The limit counts the prefix: "Linux · " takes 8 characters, leaving room for 92 of the 120
  // letters.
  EXPECT_EQ(identity.deviceName.size(), 100);
  EXPECT_TRUE(identity.deviceName.startsWith(u8("Linux · hhh")));
  EXPECT_EQ(identity.kind, QStringLiteral("Linux PC"));
  EXPECT_EQ(identity.osLabel, QStringLiteral("Microsoft Windows 11 Pro Build 22631"));

  const int reads = storage.reads;
  DeviceIdentityLoader loader(s);
  // Not awaited before the second load() is made, so two callers overlap and must still get the
  // same id.
  const QFuture<DeviceIdentity> first = loader.load();
  const DeviceIdentity again = await(loader.load());
  EXPECT_EQ(await(first).deviceId, again.deviceId);
  EXPECT_EQ(again.deviceId, identity.deviceId);
  EXPECT_EQ(again.osLabel, operatingSystemText());
  EXPECT_EQ(storage.reads, reads);  // the file had it
}

TEST(DeviceTexts, TheMacIsALocallyAdministeredUnicastAddress) {
  const QRegularExpression form(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"));
  for (const QString& id : {QString(), QStringLiteral("a"), QStringLiteral("5c3e8f2a-9b1d-4e7a-8c6f-2d4b1a7e9f03"), u8("ý")}) {
    const QString mac = deviceMacFromId(id);
    EXPECT_TRUE(form.match(mac).hasMatch()) << mac.toStdString();
    // The second hex digit holds the two flag bits of the first octet: 2, 6, A and E are the
    // values with the local bit (2) set and the multicast bit (1) clear. A, for example, is binary
    // 1010.
    EXPECT_TRUE(QStringLiteral("26AE").contains(mac.at(1))) << mac.toStdString();
  }
  // The prefix is fixed: a PC keeps its address across versions.
  EXPECT_EQ(deviceMacFromId(QStringLiteral("device-1")), deviceMacFromId(QStringLiteral("device-1")));
  EXPECT_NE(deviceMacFromId(QStringLiteral("device-1")), deviceMacFromId(QStringLiteral("device-2")));
}

TEST(DeviceTexts, TheNameHeaderIsTrimmedCutAndEncoded) {
  EXPECT_EQ(encodeDeviceName(QStringLiteral("   ")), std::nullopt);
  // The outer blanks go before encoding, the inner ones become %20, and the middle dot becomes its
  // two UTF-8 bytes, C2 B7. The punctuation here passes through unescaped.
  EXPECT_EQ(encodeDeviceName(u8(" Linux · An's (PC)! ~*_.- ")), QStringLiteral("Linux%20%C2%B7%20An's%20(PC)!%20~*_.-"));
  QString emoji;
  for (int i = 0; i < 150; ++i) emoji += u8("😀");
  const QString encoded = *encodeDeviceName(emoji);
  // The cut counts code points, not UTF-16 units. Each emoji takes two units in a QString, so a
  // cut at 100 units would leave 50 of them. Each one kept is four bytes, written as 12
  // characters.
  EXPECT_EQ(encoded.count(QStringLiteral("%F0%9F%98%80")), 100);
  EXPECT_EQ(encoded.size(), 100 * 12);
}

TEST(DeviceTexts, WindowsElevenIsNamedFromItsBuild) {
  // Windows 11 still calls itself Windows 10 in such texts, so the build number decides: 22631 is
  // renamed, 19045 in the next case is not.
  EXPECT_EQ(windowsVersionLabel(QStringLiteral("Windows 10 Pro Build 22631")), QStringLiteral("Windows 11 Pro Build 22631"));
  EXPECT_EQ(windowsVersionLabel(QStringLiteral("Windows 10 Pro Build 19045")), QStringLiteral("Windows 10 Pro Build 19045"));
  EXPECT_EQ(windowsVersionLabel(QStringLiteral("Debian GNU/Linux 12 (bookworm)")), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
  // Twenty nines don't fit in a 64-bit integer; a build number that can't be read leaves the text
  // unchanged.
  EXPECT_EQ(windowsVersionLabel(QStringLiteral("Windows 10 Build 99999999999999999999")),
            QStringLiteral("Windows 10 Build 99999999999999999999"));
}

}  // namespace
