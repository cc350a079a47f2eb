// The settings store: prefs.json written in its fixed form, read with defaults for every value
// that is missing or of the wrong type, blocked writes over an unreadable file, the watch, the
// app-wide screen size and the keypad templates.
#include <gtest/gtest.h>

#include <cerrno>

#include "library/app_settings.h"
#include "library/game_entry.h"
#include "base/app_errors.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

// Each test gets its own temporary directory, so prefs.json is absent until the test writes it and
// goes away with the fixture. Several stores may be opened on the same path in one test, to stand
// for several windows.
class AppSettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString file() const { return dir.path() + QStringLiteral("/prefs.json"); }
  // Returns after the load has settled, so values() can be checked right away. A missing, damaged
  // or denied file does not make the await throw: the store comes back either way and shows the
  // outcome through its values, the log and writesBlocked().
  std::unique_ptr<AppSettings> open() {
    auto s = std::make_unique<AppSettings>(JsonFileStore(file()));
    await(s->load());
    return s;
  }
  // The file is replaced before the store is built, so a test can call this in a loop and each new
  // store sees just the JSON given.
  std::unique_ptr<AppSettings> openWith(const char* json) {
    writeFile(file(), QByteArray(json));
    return open();
  }
};

// Compared byte for byte, so the key order, the two-space indent, 1.0 instead of 1 and the missing
// final newline all count. screenSize, keyMap and keypadDefault are left out when unset, not
// written as null.
const char* kDefaultsWritten = R"({
  "themeMode": "system",
  "keepScreenOn": false,
  "showStats": false,
  "autoSleep": true,
  "keypadOn": false,
  "uiZoom": 1.0,
  "librarySort": "fixed",
  "keypadTemplates": [],
  "hideAction": "keepRunning"
})";

// Compared byte for byte after a read and a write. It pins the details a change to the writer
// could disturb: layout keys stay in the order "9", "1", hidden keys come out sorted with "#"
// before "*", accented names are not escaped, and the second template's absent keySize and
// hiddenKeys stay absent. In keypadDefault, by contrast, the empty hiddenKeys and keyLayout are
// written.
const char* kGoldenPrefs = R"({
  "themeMode": "dark",
  "keepScreenOn": true,
  "showStats": true,
  "autoSleep": false,
  "keypadOn": true,
  "uiZoom": 1.25,
  "screenSize": [
    480,
    800
  ],
  "keyMap": {
    "458792": {
      "k": "select",
      "n": "Enter"
    },
    "458840": {
      "k": "5",
      "n": "Num Enter"
    }
  },
  "librarySort": "recent",
  "keypadTemplates": [
    {
      "name": "Một Tay",
      "layout": {
        "9": "1:1",
        "1": "0:0"
      },
      "keySize": "small",
      "hiddenKeys": [
        "#",
        "*"
      ]
    },
    {
      "name": "Trống",
      "layout": {}
    }
  ],
  "hideAction": "exitAll",
  "keypadDefault": {
    "autoSize": true,
    "autoBase": 360,
    "width": 240,
    "height": 320,
    "fps": 60,
    "scale": "fit",
    "showKeypad": true,
    "keypadOpacity": 0.7,
    "keySize": "large",
    "hiddenKeys": [],
    "keyLayout": {},
    "haptics": true,
    "runInBackground": true,
    "sound": true
  }
})";

TEST_F(AppSettingsTest, WithoutAFileTheFirstChangeWritesTheDefaults) {
  auto s = open();
  // Loading a missing file is no error and creates nothing on disk.
  EXPECT_EQ(s->values(), AppSettingsValues{});
  EXPECT_FALSE(QFileInfo::exists(file()));
  // An update that alters nothing still writes the whole file, which several tests here use to
  // force a write.
  s->update([](AppSettingsValues&) {});
  // update() changes the values in memory at once, but the file is written separately. lastWrite()
  // is the future of that write, so the file may be read only after this await.
  await(s->lastWrite());
  EXPECT_EQ(readFile(file()), QByteArray(kDefaultsWritten));
}

TEST_F(AppSettingsTest, GoldenFileReadsAndIsWrittenBackTheSame) {
  auto s = openWith(kGoldenPrefs);
  const AppSettingsValues& v = s->values();
  EXPECT_EQ(v.themeMode, ThemeMode::dark);
  EXPECT_EQ(v.uiZoom, 1.25);
  EXPECT_EQ(v.screenSize, (ScreenSize{480, 800}));
  ASSERT_TRUE(v.keyMap);
  // JSON object keys must be strings, so key codes are stored as decimal text and turned back into
  // integers on reading: "458792" is found under 458792.
  EXPECT_EQ(v.keyMap->at(458792), (KeyBinding{QStringLiteral("select"), QStringLiteral("Enter")}));
  EXPECT_EQ(v.keypadTemplates->size(), 2);
  EXPECT_EQ(v.keypadTemplates->at(0).layout.first().first, QStringLiteral("9"));  // insertion order kept
  // The second template names neither field. A value filled in on reading would be written out
  // again and break the byte comparison below.
  EXPECT_FALSE(v.keypadTemplates->at(1).keySize);
  EXPECT_FALSE(v.keypadTemplates->at(1).hiddenKeys);
  EXPECT_EQ(v.keypadDefault->keySize, KeySize::large);
  EXPECT_EQ(v.hideAction, HideAction::exitAll);
  // Forces the file to be produced again from memory; without it the last line would only compare
  // the input with itself.
  s->update([](AppSettingsValues&) {});
  await(s->lastWrite());
  EXPECT_EQ(readFile(file()), QByteArray(kGoldenPrefs));
}

TEST_F(AppSettingsTest, ValuesOfTheWrongKindReadAsTheirDefaults) {
  struct Case {
    const char* json;
    std::function<bool(const AppSettingsValues&)> check;
  };
  // Bad values fall back field by field. Unknown enum text gives system for themeMode but leaves
  // hideAction unset. uiZoom takes 1 and 4 themselves, written as integers too, while 0.5 and 4.5
  // are out of range and read as unset, not clamped. screenSize needs exactly two numbers and
  // drops their fractions, so [480.7, 800.2] gives 480 by 800. In keypadDefault one bad field
  // discards the whole object.
  const Case cases[] = {
      {R"({"themeMode": "neon", "librarySort": 3, "hideAction": "hide"})",
       [](const AppSettingsValues& v) { return v.themeMode == ThemeMode::system && v.librarySort == LibrarySort::fixed && !v.hideAction; }},
      {R"({"keepScreenOn": "yes", "showStats": 1, "autoSleep": "no", "keypadOn": []})",
       [](const AppSettingsValues& v) { return !v.keepScreenOn && !v.showStats && !v.autoSleep && !v.keypadOn; }},
      {R"({"autoSleep": false, "keypadOn": true})", [](const AppSettingsValues& v) { return v.autoSleep == false && v.keypadOn == true; }},
      {R"({"uiZoom": "2"})", [](const AppSettingsValues& v) { return !v.uiZoom; }},
      {R"({"uiZoom": 0.5})", [](const AppSettingsValues& v) { return !v.uiZoom; }},
      {R"({"uiZoom": 4.5})", [](const AppSettingsValues& v) { return !v.uiZoom; }},
      {R"({"uiZoom": 4})", [](const AppSettingsValues& v) { return v.uiZoom == 4.0; }},
      {R"({"uiZoom": 1})", [](const AppSettingsValues& v) { return v.uiZoom == 1.0; }},
      {R"({"screenSize": [480, 800]})", [](const AppSettingsValues& v) { return v.screenSize == ScreenSize{480, 800}; }},
      {R"({"screenSize": [480.7, 800.2]})", [](const AppSettingsValues& v) { return v.screenSize == ScreenSize{480, 800}; }},
      {R"({"screenSize": [480]})", [](const AppSettingsValues& v) { return !v.screenSize; }},
      {R"({"screenSize": [480, "800"]})", [](const AppSettingsValues& v) { return !v.screenSize; }},
      {R"({"screenSize": [1, 2, 3]})", [](const AppSettingsValues& v) { return !v.screenSize; }},
      {R"({"screenSize": {"w": 1}})", [](const AppSettingsValues& v) { return !v.screenSize; }},
      {R"({"keyMap": {"458792": {"k": "up", "n": 5}, "abc": {"k": "x"}, "12": {"n": "no k"}, "13": "x", " 14 ": {"k": "y"}}})",
       [](const AppSettingsValues& v) {
         // Two of the five entries survive. "458792" keeps its binding, with the number 5 turned
         // into the text "5", and " 14 " is trimmed to 14 with an empty n. "abc" is no number,
         // "12" has no k and "13" holds no object, so these are skipped without spoiling the rest
         // of the map.
         return v.keyMap && v.keyMap->size() == 2 && v.keyMap->at(458792) == KeyBinding{QStringLiteral("up"), QStringLiteral("5")} &&
                v.keyMap->at(14).n.isEmpty();
       }},
      {R"({"keyMap": []})", [](const AppSettingsValues& v) { return !v.keyMap; }},
      {R"({"keypadTemplates": "none"})", [](const AppSettingsValues& v) { return v.keypadTemplates && v.keypadTemplates->isEmpty(); }},
      {R"({"keypadTemplates": [{"name": "A", "layout": [1], "keySize": "huge", "hiddenKeys": ["1", 2]}, {"layout": {}}, 7]})",
       [](const AppSettingsValues& v) {
         // Of three elements only "A" is kept, as the second has no name and 7 is no object.
         // Inside "A" the damage stays local: the list given as layout becomes an empty layout,
         // "huge" leaves keySize unset, and the number 2 is dropped from hiddenKeys, leaving "1".
         return v.keypadTemplates->size() == 1 && v.keypadTemplates->at(0).layout.isEmpty() && !v.keypadTemplates->at(0).keySize &&
                v.keypadTemplates->at(0).hiddenKeys == std::set<QString>{QStringLiteral("1")};
       }},
      {R"({"keypadDefault": {"fps": "fast"}})", [](const AppSettingsValues& v) { return !v.keypadDefault; }},
      {R"({"keypadDefault": [1]})", [](const AppSettingsValues& v) { return !v.keypadDefault; }},
      {R"({"keypadDefault": {"fps": 10}})", [](const AppSettingsValues& v) { return v.keypadDefault && v.keypadDefault->fps == 10; }},
  };
  for (const Case& c : cases) {
    // Prints the JSON of the failing case, since all cases share one expectation line.
    SCOPED_TRACE(c.json);
    auto s = openWith(c.json);
    EXPECT_TRUE(c.check(s->values()));
  }
}

TEST_F(AppSettingsTest, AKeyMissingFromALaterFileResetsItsValue) {
  auto s = openWith(R"({"themeMode": "light", "keepScreenOn": true})");
  EXPECT_EQ(s->values().themeMode, ThemeMode::light);
  writeFile(file(), QByteArray(R"({"showStats": true})"));
  await(s->load());
  // A successful load replaces the values as a whole and does not merge. The new file names only
  // showStats, so light falls back to system and keepScreenOn to false.
  EXPECT_EQ(s->values().themeMode, ThemeMode::system);
  EXPECT_FALSE(s->values().keepScreenOn);
  EXPECT_TRUE(s->values().showStats);
  // A file that is no object, or a damaged one, leaves the values as they are.
  writeFile(file(), QByteArray("[1, 2]"));
  await(s->load());
  EXPECT_TRUE(s->values().showStats);
  writeFile(file(), QByteArray("{broken"));
  await(s->load());
  EXPECT_TRUE(s->values().showStats);
  // A damaged file is not treated like a denied one: writes stay open after it.
  EXPECT_FALSE(s->writesBlocked());
}

TEST_F(AppSettingsTest, AnUnreadableFileBlocksWritesUntilALoadSucceeds) {
  // Reading is denied (a lasting condition: no retries hold the start).
  const QByteArray kept(R"({"themeMode": "system", "showStats": true})");
  writeFile(file(), kept);
  // The callback returns an errno for an operation, or 0 to let it pass. Here only the access
  // check on prefs.json fails. The fault lasts as long as the object lives, hence the pointer that
  // is reset halfway through the test.
  auto denied = std::make_unique<FileFaults>([this](FileOp op, const QString& p) { return op == FileOp::Access && p == file() ? EACCES : 0; });
  RecordedWaits waits;
  LogCapture log;
  auto s = open();
  EXPECT_TRUE(waits.waits().empty());
  EXPECT_TRUE(log.text().contains(QStringLiteral("Không đọc được cài đặt: ")));
  EXPECT_TRUE(s->writesBlocked());
  int notified = 0;
  QObject::connect(s.get(), &AppSettings::changed, s.get(), [&]() { ++notified; });
  // While blocked, the store still takes the change in memory and signals it once; only the write
  // is held back, so the unread file is not overwritten with values that never included its
  // content.
  s->update([](AppSettingsValues& v) { v.themeMode = ThemeMode::dark; });
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(s->values().themeMode, ThemeMode::dark);
  // There is no write to await here, so the event loop runs for 50 ms to give an unwanted one time
  // to reach the file.
  spin(50);
  EXPECT_EQ(readFile(file()), kept);
  // The file becomes readable: the next load takes it and unblocks writes for good.
  denied.reset();
  writeFile(file(), QByteArray(R"({"themeMode": "light"})"));
  await(s->load());
  EXPECT_FALSE(s->writesBlocked());
  // The file wins over the change made while blocked: dark was held in memory only, and the load
  // replaces it with light.
  EXPECT_EQ(s->values().themeMode, ThemeMode::light);
  denied = std::make_unique<FileFaults>([this](FileOp op, const QString& p) { return op == FileOp::Access && p == file() ? EACCES : 0; });
  await(s->load());  // failing again does not block again
  EXPECT_FALSE(s->writesBlocked());
}

TEST_F(AppSettingsTest, APrefsFileThatIsNoRegularFileIsSetAsideAndGivesTheDefaults) {
  // Puts a directory where the file belongs. The load has to clear the path, or the write below
  // could not create a regular file there.
  QDir().mkpath(file());
  auto s = open();
  EXPECT_FALSE(s->writesBlocked());
  EXPECT_FALSE(QFileInfo::exists(file()));
  s->update([](AppSettingsValues& v) { v.showStats = true; });
  await(s->lastWrite());
  EXPECT_TRUE(QFileInfo(file()).isFile());
}

TEST_F(AppSettingsTest, AFailedWriteIsLoggedAndTheChangeStays) {
  auto s = open();
  // Installed after open(), so the load is not affected and each write from here on fails as if
  // the disk were full.
  FileFaults faults([](FileOp op, const QString&) { return op == FileOp::Write ? ENOSPC : 0; });
  LogCapture log;
  s->update([](AppSettingsValues& v) { v.showStats = true; });
  // The error reaches a caller only through this future; update() itself has already returned
  // normally.
  EXPECT_THROW(await(s->lastWrite()), FileSystemError);
  // Lets the event loop turn, so that the log line has arrived before it is looked for.
  spin(20);
  EXPECT_TRUE(log.text().contains(QStringLiteral("[app] Lưu cài đặt lỗi: write ")));
  EXPECT_TRUE(s->values().showStats);
  // The directory must be empty: neither a partial prefs.json nor a temporary file may stay behind
  // after the failure.
  EXPECT_EQ(entriesOf(dir.path()), QStringList());
}

TEST_F(AppSettingsTest, AnotherWindowsChangeArrivesThroughTheWatch) {
  auto a = open();
  auto b = open();
  // Two stores share one file like two windows, and only this one watches it. Watching starts
  // before b writes, so that the change is noticed.
  a->watchFile();
  ASSERT_TRUE(a->fileWatch());
  // Shortens the wait between a file change and the reload to keep the test quick.
  a->fileWatch()->setDelay(std::chrono::milliseconds(50));
  int notified = 0;
  QObject::connect(a.get(), &AppSettings::changed, a.get(), [&]() { ++notified; });
  // Atomic because the spy may be called on the thread that does the file work while the test
  // reads the count here. Returning 0 makes it count without failing anything.
  std::atomic<int> writes = 0;
  FileFaults spy([&](FileOp op, const QString&) {
    if (op == FileOp::Write) ++writes;
    return 0;
  });
  b->update([](AppSettingsValues& v) { v.themeMode = ThemeMode::dark; });
  await(b->lastWrite());
  // The values land before the signal, which follows once the reload has settled.
  ASSERT_TRUE(waitUntil([&]() { return a->values().themeMode == ThemeMode::dark && notified >= 1; }));
  // Waits twice the 50 ms watch delay, long enough for a write in answer to the reload to show.
  // The spy counts both stores, so b's own write gives 1 and an echo from a would make it 2.
  spin(100);
  EXPECT_EQ(writes, 1);  // the window that followed wrote nothing
}

TEST_F(AppSettingsTest, TheScreenSizeInUseAndTheSavedOne) {
  auto s = openWith(R"({"screenSize": [300, 400]})");
  int notified = 0;
  QObject::connect(s.get(), &AppSettings::changed, s.get(), [&]() { ++notified; });
  EXPECT_EQ(s->screenSize(), (ScreenSize{300, 400}));  // taken from the saved one on first use

  // With false the size holds for this run only: changed is emitted and screenSize() follows, but
  // the saved value stays 300 by 400.
  s->setScreenSize(ScreenSize{320, 480}, false);
  EXPECT_EQ(s->screenSize(), (ScreenSize{320, 480}));
  EXPECT_EQ(s->values().screenSize, (ScreenSize{300, 400}));
  EXPECT_EQ(notified, 1);
  s->setScreenSize(ScreenSize{320, 480}, false);
  EXPECT_EQ(notified, 1);  // unchanged: no notice
  // The compact text is still there as the test wrote it; a write by the store would have turned
  // it into the indented form with the other keys added.
  EXPECT_EQ(readFile(file()), QByteArray(R"({"screenSize": [300, 400]})"));

  // Without the second argument the size is saved as well as put in use.
  s->setScreenSize(ScreenSize{640, 360});
  await(s->lastWrite());
  EXPECT_EQ(s->values().screenSize, (ScreenSize{640, 360}));
  EXPECT_EQ(JsonFileStore::readNow(file(), ReadMode::Lenient)["screenSize"], Json::array({640, 360}));

  // Clears both the size in use and the saved one. The key disappears from the file instead of
  // being written as null.
  s->setScreenSize(std::nullopt);
  await(s->lastWrite());
  EXPECT_FALSE(JsonFileStore::readNow(file(), ReadMode::Lenient).contains("screenSize"));

  // Another window's saved size changes the saved value, not the one in use.
  writeFile(file(), QByteArray(R"({"screenSize": [100, 200]})"));
  await(s->load());
  EXPECT_EQ(s->values().screenSize, (ScreenSize{100, 200}));
  // Still unset from the nullopt above. The saved size is taken over just once, on first use, so a
  // later load does not bring it back.
  EXPECT_FALSE(s->screenSize());
}

TEST_F(AppSettingsTest, KeypadTemplatesAreReplacedByName) {
  auto s = open();
  updateKeypadTemplate(*s, QStringLiteral("Một Tay"), {{QStringLiteral("1"), QStringLiteral("0:0")}}, std::nullopt, KeySize::small);
  updateKeypadTemplate(*s, QStringLiteral("Hai"), {}, std::set<QString>{QStringLiteral("5")}, std::nullopt);
  // Names match after trimming and without regard to case, so this replaces "Một Tay" at its place
  // in the list. The new trimmed spelling is kept, and nothing is merged: the old layout and the
  // small key size are gone.
  updateKeypadTemplate(*s, QStringLiteral("  MỘT TAY "), {{QStringLiteral("2"), QStringLiteral("1:1")}}, std::nullopt, std::nullopt);
  // Waiting for the last write is enough, as it carries the values left by all three calls.
  await(s->lastWrite());
  const QList<KeypadTemplate>& t = *s->values().keypadTemplates;
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].name, QStringLiteral("MỘT TAY"));
  EXPECT_EQ(t[0].layout, (QList<std::pair<QString, QString>>{{QStringLiteral("2"), QStringLiteral("1:1")}}));
  EXPECT_FALSE(t[0].keySize);
  EXPECT_EQ(t[1].name, QStringLiteral("Hai"));
  const Json written = JsonFileStore::readNow(file(), ReadMode::Lenient)["keypadTemplates"];
  // Unset optional fields are left out, while an empty layout is still written as {}.
  EXPECT_EQ(compactText(written), R"([{"name":"MỘT TAY","layout":{"2":"1:1"}},{"name":"Hai","layout":{},"hiddenKeys":["5"]}])");
  EXPECT_TRUE(sameTemplateName(QStringLiteral(" a "), QStringLiteral("A")));
}

TEST_F(AppSettingsTest, TheRunningViewLivesInMemoryOnly) {
  auto s = open();
  int notified = 0;
  QObject::connect(s.get(), &AppSettings::changed, s.get(), [&]() { ++notified; });
  s->setRunningView(RunningView::list);
  EXPECT_EQ(s->runningView(), RunningView::list);
  EXPECT_EQ(notified, 1);
  // Gives a write time to happen, so that the missing file below means none was queued.
  spin(50);
  EXPECT_FALSE(QFileInfo::exists(file()));
}

}  // namespace
