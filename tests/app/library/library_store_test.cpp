// The library store: loading and saving library.json, the three-way merge with other windows'
// writes, the watch, the list operations and the path fix of a data-folder move.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <cerrno>

#include "base/coroutine.h"
#include "base/app_errors.h"
#include "base/json_fields.h"
#include "library/library_store.h"
#include "library/ui/library_file_notice.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

// Runs the library store against real files: the store tests write library.json and jars into a
// temporary folder, open a store, call it, then compare its list in memory with what is on disk.
// The three-way merge and the path fix are also called directly, without a store. Two stores
// opened on one folder play two windows that save over each other. Disk errors, waits and log text
// are faked or recorded by helper objects that must exist before the call they watch. The entries
// built here share one addedAt, so two entries with equal id, name and fps are equal JSON, which
// the merge cases rely on to mean "unchanged".
Json entryJson(const char* id, const char* name, int fps = 60) {
  GameEntry e;
  e.id = QString::fromUtf8(id);
  e.name = QString::fromUtf8(name);
  e.addedAt = *parseDateOrNull(QStringLiteral("2024-01-02T03:04:05.006"));
  e.settings.fps = fps;
  return e.toJson();
}

// Starts from Json::array() and appends, so no items still give a list and one item gives a list
// of one, not the item itself.
Json list(std::initializer_list<Json> items) {
  Json out = Json::array();
  for (const Json& item : items) out.push_back(item);
  return out;
}

// Builds the common base of a merge: the entries by id, and beside them the id order, without
// which a move made here could not be told from one made elsewhere. Nothing is checked, so each
// element must be an object with a string id.
LibrarySnapshot snapshotOf(const Json& file) {
  LibrarySnapshot s;
  for (const Json& e : file) {
    const QString id = QString::fromStdString(e["id"].get<std::string>());
    s.entries.insert(id, std::make_shared<const Json>(e));
    s.order.append(id);
  }
  return s;
}

// "id:name" per element (the compact text of elements that are no entry).
QStringList summary(const Json& l) {
  QStringList out;
  for (const Json& e : l) {
    // Only id and name are looked at. An entry with an unreadable sizeBytes therefore still shows
    // as "bad:Bad", and a test that cares about the rest must check the raw element as well.
    if (e.is_object() && e.contains("id") && e.contains("name")) {
      out.append(QString::fromStdString(e["id"].get<std::string>() + ":" + e["name"].get<std::string>()));
    } else {
      out.append(QString::fromStdString(compactText(e)));
    }
  }
  return out;
}

// The same "id:name" form as summary(), but from the list in memory, so memory and file can be
// held against equal expectations.
QStringList namesOf(const LibraryStore& store) {
  QStringList out;
  for (const GameEntry& e : store.games()) out.append(e.id + u':' + e.name);
  return out;
}

TEST(LibraryMerge, ThreeWayCases) {
  const Json a = entryJson("a", "A"), b = entryJson("b", "B"), c = entryJson("c", "C");
  const Json aThere = entryJson("a", "A renamed there"), aHere = entryJson("a", "A renamed here");
  // Used after the table: there the local entry equals the snapshot, so the merge has to hand on
  // the file's element, unknown key included.
  Json aExtra = a;
  aExtra["unknownKey"] = Json::array({1, 2});
  // file is the list on disk now, snapshot the state both sides started from, local this window's
  // list. What differs from snapshot counts as changed on that side.
  struct Case {
    const char* name;
    Json file;
    Json snapshot;
    Json local;
    QStringList want;
  };
  // First case traced: b is in the file but not in the snapshot, so it was added elsewhere; c is
  // local but not in the snapshot, so it was added here; the result is a, b, c. In "deleted
  // elsewhere but changed here" the file lacks a, yet the local a differs from its snapshot, so it
  // returns, placed behind b. With no snapshot the local a has no base to be equal to, so it beats
  // the file's renamed a.
  const Case cases[] = {
      {"games added here and elsewhere are both kept, newcomers last", list({a, b}), list({a}), list({a, c}),
       {"a:A", "b:B", "c:C"}},
      {"unchanged here takes the file's version", list({aThere}), list({a}), list({a}), {"a:A renamed there"}},
      {"changed here wins over the file", list({aThere}), list({a}), list({aHere}), {"a:A renamed here"}},
      {"deleted elsewhere and unchanged here is gone", list({b}), list({a, b}), list({a, b}), {"b:B"}},
      {"deleted elsewhere but changed here comes back", list({b}), list({a, b}), list({aHere, b}),
       {"b:B", "a:A renamed here"}},
      {"deleted here stays deleted though changed elsewhere", list({aThere, b}), list({a, b}), list({b}), {"b:B"}},
      {"moved here: the local order", list({a, b, c}), list({a, b, c}), list({c, a, b}), {"c:C", "a:A", "b:B"}},
      {"moved elsewhere: the file's order", list({c, a, b}), list({a, b, c}), list({a, b, c}), {"c:C", "a:A", "b:B"}},
      {"a file that is no list gives the local list", Json("nonsense"), list({a}), list({a, b}), {"a:A", "b:B"}},
      {"elements without an id stay at their place", list({a, 5, Json{{"x", 1}}, b}), list({a, b}), list({a, b}),
       {"a:A", "5", "{\"x\":1}", "b:B"}},
      {"a repeated id keeps the first place and the last content", list({a, b, aThere}), list({a, b}), list({a, b}),
       {"a:A renamed there", "b:B"}},
      {"no snapshot yet: every local entry counts as new", list({aThere}), Json::array(), list({a}), {"a:A"}},
  };
  // From here c is the case and hides the entry c above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments go file, local, snapshot, while the table's columns go file, snapshot, local.
    // Swapping the last two would turn additions into deletions.
    EXPECT_EQ(summary(mergeLibraryLists(c.file, c.local, snapshotOf(c.snapshot))), c.want);
  }
  // Entries taken from the file keep keys this system does not know.
  const Json merged = mergeLibraryLists(list({aExtra}), list({a}), snapshotOf(list({a})));
  EXPECT_EQ(merged[0]["unknownKey"], Json::array({1, 2}));
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. The library sits
// in a subfolder, which leaves room beside it for files that are the user's own and not the
// library's.
class LibraryStoreTest : public ::testing::Test {
 protected:
  // Removed with the fixture, after the locals of the test body; the stores a test opens are
  // therefore gone before their folder is.
  QTemporaryDir dir;
  QString folder() const { return dir.path() + QStringLiteral("/library"); }
  QString file() const { return folder() + QStringLiteral("/library.json"); }
  // Makes the folder but no library.json, so a test that writes none starts as a first run does.
  void SetUp() override { QDir().mkpath(folder()); }

  // Loads to the end before the watch starts, so a test begins with a settled list. Pass false
  // where a reload by the watch would blur what a save does by itself.
  std::unique_ptr<LibraryStore> openStore(bool watch = true) {
    auto store = std::make_unique<LibraryStore>(folder());
    await(store->load());
    if (watch) {
      store->watchFile();
      // The short delay keeps the tests quick; the pauses in them (100 and 200 ms) are chosen
      // longer than these 50 ms.
      if (store->fileWatch()) store->fileWatch()->setDelay(std::chrono::milliseconds(50));
    }
    return store;
  }
};

// Compared byte for byte after a save, so it fixes the key order, the two-space indent, 1.0 and
// 40.0 keeping their fraction, and the missing newline at the end. The dates show both forms:
// three digits for whole milliseconds, six when microseconds are left (.000250). Keys such as
// keyHeight, keyTemplate and planGameId stand only in the second entry; the first must be written
// back without them.
const char* kGoldenLibrary = R"([
  {
    "id": "lt1m4wq8x3f2",
    "name": "Rắn Săn Mồi",
    "midletName": "Snake",
    "vendor": "Nokia",
    "version": "1.0",
    "profile": "MIDP-2.0",
    "configuration": "CLDC-1.1",
    "fileName": "snake.jar",
    "jarPath": "/home/u/KavriloData/Kavrilo/library/games/lt1m4wq8x3f2.jar",
    "sizeBytes": 48213,
    "iconPng": "iVBORw0KGgo=",
    "addedAt": "2024-03-05T14:07:09.123",
    "lastPlayedAt": null,
    "settings": {
      "autoSize": true,
      "autoBase": 360,
      "width": 240,
      "height": 320,
      "fps": 60,
      "scale": "fit",
      "showKeypad": true,
      "keypadOpacity": 1.0,
      "keySize": "medium",
      "hiddenKeys": [],
      "keyLayout": {},
      "haptics": false,
      "runInBackground": true,
      "sound": true
    },
    "isSample": false
  },
  {
    "id": "lt1m5a0b9k7",
    "name": "%NAME%",
    "midletName": "",
    "vendor": "",
    "version": "",
    "profile": "",
    "configuration": "",
    "fileName": "",
    "jarPath": null,
    "sizeBytes": 0,
    "iconPng": null,
    "addedAt": "2024-03-06T09:00:00.000250",
    "lastPlayedAt": "2024-03-07T10:11:12.013",
    "settings": {
      "autoSize": false,
      "autoBase": 480,
      "width": 176,
      "height": 208,
      "fps": 30,
      "scale": "stretch",
      "showKeypad": false,
      "keypadOpacity": 0.5,
      "keySize": "large",
      "keyHeight": 40.0,
      "keypadSplit": true,
      "hiddenKeys": [
        "#",
        "0"
      ],
      "keyLayout": {
        "1": "0:1",
        "2": "0:0"
      },
      "haptics": true,
      "runInBackground": true,
      "sound": false,
      "keyTemplate": "Trái"
    },
    "isSample": false,
    "planGameId": "g-42",
    "fileSha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
  }
])";

// Puts the UTF-8 name in place unescaped, so it must hold no quote or backslash.
QByteArray golden(const char* name) { return QByteArray(kGoldenLibrary).replace("%NAME%", name); }

// A rename saves the whole list, so one changed name proves that the other fields and the
// untouched first entry survive reading and writing.
TEST_F(LibraryStoreTest, GoldenFileLoadsAndIsWrittenBackTheSame) {
  writeFile(file(), golden("Cờ Caro"));
  auto store = openStore(false);
  ASSERT_EQ(store->games().size(), 2);
  EXPECT_EQ(store->games()[1].settings.keyTemplate, QStringLiteral("Trái"));
  // The blanks around the new name must be trimmed, since the expected file holds it without them.
  await(store->rename(QStringLiteral("lt1m5a0b9k7"), QStringLiteral("  Cờ Tướng ")));
  EXPECT_EQ(readFile(file()), golden("Cờ Tướng"));
  // No temporary file may be left behind by the save, and nothing may have been set aside.
  EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("library.json")});
}

TEST_F(LibraryStoreTest, NoFileMeansAnEmptyLibraryAndNoWriteUntilAChange) {
  auto store = openStore();
  EXPECT_TRUE(store->games().isEmpty());
  // Twice the watch delay, so a write set off by the watch would have happened by now.
  spin(100);
  EXPECT_FALSE(QFileInfo::exists(file()));
  // An unknown id changes nothing and so must not create the file either.
  await(store->updateEntry(QStringLiteral("nope"), [](const GameEntry& e) { return e; }));
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(LibraryStoreTest, SampleEntriesAreDroppedAndTheFileSavedWithoutThem) {
  Json sample = entryJson("s", "Sample");
  sample["isSample"] = true;
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A"), sample}))));
  int notified = 0;
  // Made by hand, not with openStore(), because the signal must be connected before load() runs.
  LibraryStore store(folder());
  QObject::connect(&store, &LibraryStore::changed, &store, [&]() { ++notified; });
  await(store.load());
  EXPECT_EQ(namesOf(store), QStringList{QStringLiteral("a:A")});
  // Only that the signal came is required, not how often.
  EXPECT_GE(notified, 1);
  // load() itself saved the list without the sample; no other call was made.
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("a:A")});
}

TEST_F(LibraryStoreTest, BrokenFileIsSetAsideAndTheLibraryStartsEmpty) {
  // Cut off in the middle of an object, as an interrupted write would leave it.
  writeFile(file(), QByteArray("[{\"id\": \"a\", "));
  auto store = openStore();
  EXPECT_TRUE(store->games().isEmpty());
  const QStringList names = entriesOf(folder());
  // One name means the broken file was moved, not copied, and that no empty library.json was
  // written in its place.
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(names[0].startsWith(QStringLiteral("library.json.hong-")));
  // An unknown id must end without an exception, also while there is no library.json.
  await(store->duplicate(QStringLiteral("none")));
}

// A library.json that cannot be used as a list is set aside (never written over), the user is
// to be told which file that was, and the games whose jars remain in games/ come back with
// their ids, so their saves are theirs again.
TEST_F(LibraryStoreTest, ALibraryFileThatIsNoListIsSetAsideAndTheGamesComeBackFromTheirJars) {
  // make puts something at the path of library.json. keepsContent is false where reading it back
  // is no option: a pipe would block, /dev/zero never ends and a folder has no bytes.
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    bool keepsContent;  // the file set aside holds what was there
  };
  // The ASSERT macros return from the lambda only, so after a failed one the test still runs on
  // with that case.
  const Case cases[] = {
      {"damaged JSON", [](const QString& p) { writeFile(p, QByteArray("[{\"id\": \"a\", ")); }, true},
      {"an object", [](const QString& p) { writeFile(p, QByteArray(R"({"games": [{"id": "a"}]})")); }, true},
      {"a number", [](const QString& p) { writeFile(p, QByteArray("42")); }, true},
      {"a named pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(p.toUtf8().constData(), 0600), 0); }, false},
      {"a link to /dev/zero", [](const QString& p) { ASSERT_EQ(::symlink("/dev/zero", p.toUtf8().constData()), 0); }, false},
      {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file set aside by the case before, as well as its jars and list.
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder() + QStringLiteral("/games"));
    writeFile(folder() + QStringLiteral("/games/game1.jar"), simpleGame(QStringLiteral("Rắn")));
    writeFile(folder() + QStringLiteral("/games/game2.jar"), QByteArray("no zip"));  // no game: stays out
    // A good game, but its name has blanks and so cannot be an id; it must not come back. Of the
    // three jars only game1 does.
    writeFile(folder() + QStringLiteral("/games/not an id.jar"), simpleGame(QStringLiteral("X")));
    writeFile(folder() + QStringLiteral("/rms/game1/scores.rs"), QByteArray("save"));
    c.make(file());
    // Must be read before the store opens, since opening moves the file away.
    const QByteArray content = c.keepsContent ? readFile(file()) : QByteArray();
    LogCapture log;
    RecordedWaits waits;
    auto store = openStore();
    EXPECT_TRUE(waits.waits().empty());  // nothing to retry
    ASSERT_TRUE(store->fileTrouble().has_value());
    const LibraryFileTrouble trouble = *store->fileTrouble();
    EXPECT_EQ(trouble.file, file());
    ASSERT_TRUE(trouble.setAsideAs.has_value());
    EXPECT_TRUE(trouble.setAsideAs->startsWith(file() + QStringLiteral(".hong-"))) << trouble.setAsideAs->toStdString();
    // exists() follows a link and is false for one whose target is gone, so the link itself is
    // asked for too.
    EXPECT_FALSE(QFileInfo::exists(file()) || QFileInfo(file()).isSymLink());
    if (c.keepsContent) {
      EXPECT_EQ(readFile(*trouble.setAsideAs), content);
    }

    FallbackJarInspector inspector;
    // The fresh list is empty, so the id is taken from the file name game1.jar and the name from
    // inside the jar.
    EXPECT_EQ(await(store->recoverGames(inspector)), 1);
    EXPECT_EQ(store->fileTrouble()->recovered, 1);
    ASSERT_EQ(store->games().size(), 1);
    const GameEntry game = store->games().first();
    EXPECT_EQ(game.id, QStringLiteral("game1"));
    EXPECT_EQ(game.name, QStringLiteral("Rắn"));
    EXPECT_EQ(game.jarPath, folder() + QStringLiteral("/games/game1.jar"));
    // The recovery saves by itself; library.json is there again without a further change.
    EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("game1:Rắn")});
    if (c.keepsContent) {
      EXPECT_EQ(readFile(*trouble.setAsideAs), content);  // still there, untouched
    }
    // A second recovery finds nothing more.
    EXPECT_EQ(await(store->recoverGames(inspector)), 0);
    EXPECT_EQ(store->games().size(), 1);
    // A recovery that finds nothing leaves the count the user is told at 1 and does not reset it
    // to 0.
    EXPECT_EQ(store->fileTrouble()->recovered, 1);
  }
}

TEST_F(LibraryStoreTest, AnUnreadableFileGivesNothingBackAndAMissingOneOnlyItsOrphans) {
  writeFile(folder() + QStringLiteral("/games/game1.jar"), simpleGame(QStringLiteral("Rắn")));
  FallbackJarInspector inspector;
  {
    // No library.json: a new library, not a damaged one; a jar whose first import was cut off
    // before its save still comes back.
    auto store = openStore();
    // This store lives only in this block, so it is gone before the second half puts its own list
    // and jar in place.
    EXPECT_FALSE(store->fileTrouble().has_value());
    EXPECT_EQ(await(store->recoverGames(inspector)), 1);
    EXPECT_EQ(namesOf(*store), QStringList{QStringLiteral("game1:Rắn")});
    ASSERT_TRUE(QFile::remove(file()));
  }
  writeFile(folder() + QStringLiteral("/games/game2.jar"), simpleGame(QStringLiteral("Hai")));
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A")}))));
  // Permission denied lasts: no retries, the file left as it is, and no save writes over it.
  auto faults = std::make_unique<FileFaults>([&](FileOp op, const QString& p) { return op == FileOp::Access && p == file() ? EACCES : 0; });
  // Made before the store opens, so that waits during the load would be recorded.
  RecordedWaits waits;
  LogCapture log;
  auto store = openStore(false);
  // The error comes from the access check here. The same EACCES from a read is treated as passing
  // and is retried, see ASaveWhoseReadKeepsFailingWritesNothing.
  EXPECT_TRUE(waits.waits().empty());
  ASSERT_TRUE(store->fileTrouble().has_value());
  // Trouble is reported, but with no new name, as the file was not moved.
  EXPECT_FALSE(store->fileTrouble()->setAsideAs.has_value());
  EXPECT_TRUE(log.text().contains(QStringLiteral("Không đọc được danh sách Kho: ")));
  // games/ holds two jars, yet none is taken in while the list that may name them cannot be read.
  EXPECT_EQ(await(store->recoverGames(inspector)), 0);
  // A change stays in memory; its save cannot read the file and writes nothing.
  EXPECT_THROW(await(store->addJar(std::nullopt, inspector, QStringLiteral("game1.jar"), folder() + QStringLiteral("/games/game1.jar"))),
               FormatError);
  // Lifts the fault first, since the check reads the same path. Neither game1 nor game2 may have
  // reached the file.
  faults.reset();
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("a:A")});
}

// A list none of whose elements is a game is set aside like a damaged file, the user is told,
// and the games whose jars remain come back; its content stays on disk as it was.
TEST_F(LibraryStoreTest, AListWithoutOneReadableEntryIsSetAsideAndItsGamesComeBack) {
  // The id and name are readable, only sizeBytes is not. The name differs from the jar's, so the
  // result "game1:Rắn" shows that the game came from its jar and not from this element.
  Json badSize = entryJson("game1", "Rắn Của Tôi");
  badSize["sizeBytes"] = "huge";
  // One list without any object, and one with a damaged entry beside a number. Both parse as JSON
  // arrays, so only looking at the elements tells that no game is in them.
  const QByteArray contents[] = {QByteArray(R"([1,"x",null])"),
                                 QByteArray::fromStdString(JsonFileStore::encode(list({badSize, 7})))};
  for (const QByteArray& content : contents) {
    SCOPED_TRACE(content.left(40).toStdString());
    QDir(folder()).removeRecursively();
    writeFile(folder() + QStringLiteral("/games/game1.jar"), simpleGame(QStringLiteral("Rắn")));
    writeFile(file(), content);
    LogCapture log;
    auto store = openStore();
    ASSERT_TRUE(store->fileTrouble().has_value());
    ASSERT_TRUE(store->fileTrouble()->setAsideAs.has_value());
    // The bytes as they were, not a list encoded anew: the damaged element may still be of use to
    // the user.
    EXPECT_EQ(readFile(*store->fileTrouble()->setAsideAs), content);
    EXPECT_TRUE(store->games().isEmpty());
    FallbackJarInspector inspector;
    // The element set aside has the id game1 too, but it is no longer part of the list and so does
    // not keep game1.jar out. In a list that stays in use it would, as the next test shows.
    EXPECT_EQ(await(store->recoverGames(inspector)), 1);
    EXPECT_EQ(store->fileTrouble()->recovered, 1);
    EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("game1:Rắn")});
    // Looked at again because the recovery has saved a new library.json in the meantime.
    EXPECT_EQ(readFile(*store->fileTrouble()->setAsideAs), content);
    EXPECT_EQ(libraryFileNoticeText(*store->fileTrouble()).title, QStringLiteral("Danh Sách Game Bị Hỏng"));
  }
  // An empty list is a library without games, not a damaged one.
  QDir(folder()).removeRecursively();
  writeFile(file(), QByteArray("[]"));
  auto store = openStore();
  EXPECT_FALSE(store->fileTrouble().has_value());
  EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("library.json")});
}

// A jar in games/ that no entry names (its import or copy was killed before the save) comes
// back at start-up; a jar named by an element that is kept unread, one of another entry and
// one that is no game stay out; nothing of the list is lost.
TEST_F(LibraryStoreTest, AJarWithoutAnEntryComesBackAtStartUp) {
  // Six files follow, and only orphan1.jar may come back: a.jar and other.jar are named by
  // entries, kept.jar belongs to an unread element, broken.jar is no zip and b.jar.new does not
  // end in .jar.
  const QString games = folder() + QStringLiteral("/games/");
  writeFile(games + QStringLiteral("a.jar"), simpleGame(QStringLiteral("A")));
  writeFile(games + QStringLiteral("orphan1.jar"), simpleGame(QStringLiteral("Mồ Côi")));
  writeFile(games + QStringLiteral("kept.jar"), simpleGame(QStringLiteral("Kept")));
  writeFile(games + QStringLiteral("other.jar"), simpleGame(QStringLiteral("Other")));
  writeFile(games + QStringLiteral("broken.jar"), QByteArray("no zip"));
  writeFile(games + QStringLiteral("b.jar.new"), simpleGame(QStringLiteral("New")));
  Json a = entryJson("a", "A");
  a["jarPath"] = jsonfields::fromQString(games + QStringLiteral("a.jar"));
  Json b = entryJson("b", "B");
  // The file name other.jar matches no id; only this path ties it to b. Comparing ids alone would
  // bring it in as a second game.
  b["jarPath"] = jsonfields::fromQString(games + QStringLiteral("other.jar"));
  // No jarPath is set on this one, so its id, equal to the jar's base name, is what keeps kept.jar
  // out.
  Json kept = entryJson("kept", "Kept");
  kept["sizeBytes"] = "huge";
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({a, kept, b}))));
  LogCapture log;
  auto store = openStore();
  EXPECT_FALSE(store->fileTrouble().has_value());
  FallbackJarInspector inspector;
  EXPECT_EQ(await(store->recoverGames(inspector)), 1);
  EXPECT_EQ(namesOf(*store), (QStringList{QStringLiteral("a:A"), QStringLiteral("b:B"), QStringLiteral("orphan1:Mồ Côi")}));
  const Json written = JsonFileStore::readNow(file(), ReadMode::Lenient);
  // The found game goes to the end, and the unread element keeps its place between a and b,
  // although the list in memory lacks it.
  EXPECT_EQ(summary(written),
            (QStringList{QStringLiteral("a:A"), QStringLiteral("kept:Kept"), QStringLiteral("b:B"), QStringLiteral("orphan1:Mồ Côi")}));
  EXPECT_EQ(written[1]["sizeBytes"], "huge");
  EXPECT_EQ(written[3]["jarPath"], jsonfields::fromQString(games + QStringLiteral("orphan1.jar")));
  // A jar that fails is logged and passed over, and does not stop the recovery of the others.
  EXPECT_TRUE(log.text().contains(QStringLiteral("Không lấy lại được game broken.jar")));
  // Every jar is still there, and the next start finds nothing more.
  EXPECT_EQ(entriesOf(folder() + QStringLiteral("/games")).size(), 6);
  // A second store reads the saved list, so this also shows that orphan1 is found there and not
  // only remembered.
  auto again = openStore();
  EXPECT_EQ(await(again->recoverGames(inspector)), 0);
  EXPECT_EQ(again->games().size(), 3);
}

// The temporary file of a write killed before its rename is deleted at the next start once its
// process has ended; one of a running process, other files' and other names stay.
TEST_F(LibraryStoreTest, TemporaryFilesOfEndedWritesAreDeletedAtStartUp) {
  // A real process that has ended gives an id that belonged to a process and is no longer running,
  // which an invented number could not promise.
  QProcess ended;
  ended.start(QStringLiteral("true"), {});
  ASSERT_TRUE(ended.waitForStarted(10000));
  // Taken between start and finish, because QProcess gives 0 once the process has ended; the check
  // for "0" below guards that.
  const QString dead = QString::number(ended.processId());
  ASSERT_TRUE(ended.waitForFinished(10000));
  ASSERT_NE(dead, QStringLiteral("0"));
  // Only has to outlive the opening of the store; it is killed at the end.
  QProcess running;
  running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(running.waitForStarted(10000));
  const QString alive = QString::number(running.processId());
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A")}))));
  // The name is the file's, the process id, a counter and .tmp. Two counters show that the number
  // itself does not matter.
  const QStringList gone = {QStringLiteral("library.json.") + dead + QStringLiteral(".0.tmp"),
                            QStringLiteral("library.json.") + dead + QStringLiteral(".17.tmp")};
  // In order: a running process, this test's own process, another file, no counter, something
  // after .tmp, something before the name. A looser pattern or a missing process check would
  // delete one of these.
  const QStringList stay = {QStringLiteral("library.json.") + alive + QStringLiteral(".0.tmp"),
                            QStringLiteral("library.json.") + QString::number(::getpid()) + QStringLiteral(".3.tmp"),
                            QStringLiteral("prefs.json.") + dead + QStringLiteral(".0.tmp"),
                            QStringLiteral("library.json.") + dead + QStringLiteral(".tmp"),
                            QStringLiteral("library.json.") + dead + QStringLiteral(".0.tmp.keep"),
                            QStringLiteral("xlibrary.json.") + dead + QStringLiteral(".0.tmp")};
  for (const QString& name : gone + stay) writeFile(folder() + u'/' + name, QByteArray("[{\"id\""));
  // A folder of that name is nobody's write.
  const QString folderName = QStringLiteral("library.json.") + dead + QStringLiteral(".5.tmp");
  // Its name fits the pattern and its process has ended, so only its being a folder keeps it.
  ASSERT_TRUE(QDir().mkpath(folder() + u'/' + folderName));
  LogCapture log;
  auto store = openStore();
  EXPECT_EQ(namesOf(*store), QStringList{QStringLiteral("a:A")});
  QStringList expected = stay;
  expected << QStringLiteral("library.json") << folderName;
  QStringList names = entriesOf(folder());
  // Both lists are sorted, as only the set of names counts here.
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected);
  running.kill();
  running.waitForFinished(10000);
}

// A large list is read in parts at once: the order, the unreadable elements (kept by the next
// save, at their places) and a merge against the snapshot of the load all stay as for a small one.
TEST_F(LibraryStoreTest, ALargeListKeepsItsOrderAndItsUnreadableElements) {
  Json listJson = Json::array();
  QStringList expected;
  for (int i = 0; i < 2400; ++i) {
    const std::string id = "g" + std::to_string(i);
    // Unreadable are 0, 600, 1200, 1800 and 2399: five in all, the first and the last element
    // among them, spread out so that a mistake in joining the parts would shift a place. That
    // leaves 2395 names expected.
    if (i % 600 == 0 || i == 2399) {
      Json bad = entryJson(id.c_str(), "Bad");
      bad["sizeBytes"] = "huge";
      listJson.push_back(bad);
    } else {
      listJson.push_back(entryJson(id.c_str(), ("Game " + std::to_string(i)).c_str()));
      expected.append(QString::fromStdString(id + ":Game " + std::to_string(i)));
    }
  }
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(listJson)));
  LogCapture log;
  auto store = openStore();
  EXPECT_EQ(namesOf(*store), expected);
  EXPECT_EQ(log.text().count(QStringLiteral("Bỏ qua game không đọc được trong Kho")), 5);
  // Another window renames one game; this one renames another: both reach the file.
  Json other = listJson;
  // Index and id agree (element 7 is g7) as long as nothing has moved, which the checks by index
  // below rely on.
  other[7]["name"] = "Khác";
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(other)));
  // The save reads the file again: g7 is unchanged here and takes the file's name, while g8
  // differs from the snapshot and keeps this window's.
  await(store->rename(QStringLiteral("g8"), QStringLiteral("Tám")));
  const Json written = JsonFileStore::readNow(file(), ReadMode::Lenient);
  ASSERT_EQ(written.size(), 2400u);
  EXPECT_EQ(written[7]["name"], "Khác");
  EXPECT_EQ(written[8]["name"], "Tám");
  // Unreadable elements are not in the list in memory, so the save can have them only from the
  // file.
  EXPECT_EQ(written[1200]["sizeBytes"], "huge");
  EXPECT_EQ(written[2399]["sizeBytes"], "huge");
  EXPECT_EQ(written[2398]["name"], "Game 2398");
}

TEST_F(LibraryStoreTest, ALaterSaveSetsAsideAFileThatBecameNoList) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A")}))));
  auto store = openStore();
  // The list was good when loaded; the store meets this object only when the rename reads the file
  // to merge.
  writeFile(file(), QByteArray(R"({"games": []})"));
  await(store->rename(QStringLiteral("a"), QStringLiteral("Z")));
  QStringList aside;
  for (const QString& name : entriesOf(folder()))
    if (name.startsWith(QStringLiteral("library.json.hong-"))) aside.append(name);
  // Exactly one: the save moves the object away once and then writes the local list under the
  // freed name.
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(readFile(folder() + u'/' + aside[0]), QByteArray(R"({"games": []})"));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("a:Z")});
}

// A jar that cannot be copied fails the copy with the file error the user is shown, and leaves
// no entry and no file: /dev/zero (endless), a named pipe (would block), a jar that is gone.
TEST_F(LibraryStoreTest, DuplicatingAnEntryWhoseJarIsNoRegularFileCopiesNothing) {
  // Lies outside the library folder, so clearing that folder between the cases leaves it alone.
  const QString fifo = dir.path() + QStringLiteral("/pipe.jar");
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  const QString cases[] = {QStringLiteral("/dev/zero"), fifo, dir.path() + QStringLiteral("/gone.jar")};
  for (const QString& jar : cases) {
    SCOPED_TRACE(jar.toStdString());
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    Json entry = entryJson("a", "A");
    entry["jarPath"] = jsonfields::fromQString(jar);
    writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entry}))));
    // Compared at the end, since the failed copy must not even rewrite the list with the same
    // entries.
    const QByteArray before = readFile(file());
    auto store = openStore();
    // Caught by hand and not with EXPECT_THROW, because the text shown to the user is checked too.
    try {
      await(store->duplicate(QStringLiteral("a")));
      ADD_FAILURE() << "the copy succeeded";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), QStringLiteral("Không Đọc Hoặc Ghi Được File Game"));
    }
    EXPECT_EQ(namesOf(*store), QStringList{QStringLiteral("a:A")});
    // The copy's target must be gone as well, even where reading began before it failed.
    EXPECT_TRUE(entriesOf(folder() + QStringLiteral("/games")).isEmpty());
    EXPECT_EQ(readFile(file()), before);
  }
}

// With a umask of 022, files would come out as 0644 and folders as 0755 by default, so 0600 and
// 0700 can only come from modes the store asks for itself.
TEST_F(LibraryStoreTest, TheLibrarysFilesAndFoldersAreTheUsersAlone) {
  ::umask(022);
  const QString source = dir.path() + QStringLiteral("/g.jar");
  writeFile(source, simpleGame(QStringLiteral("G")));
  auto store = openStore();
  FallbackJarInspector inspector;
  const GameEntry game = await(store->addJar(std::nullopt, inspector, QStringLiteral("g.jar"), source));
  const std::optional<GameEntry> copy = await(store->duplicate(game.id));
  ASSERT_TRUE(copy.has_value());
  // Uses EXPECT, as ASSERT cannot return from a lambda that gives a value. The mask drops the file
  // type bits that st_mode also holds.
  auto mode = [](const QString& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.toUtf8().constData(), &st), 0) << p.toStdString();
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(store->gamesFolder()), 0700u);
  EXPECT_EQ(mode(*game.jarPath), 0600u);
  EXPECT_EQ(mode(*copy->jarPath), 0600u);
  EXPECT_EQ(mode(file()), 0600u);
}

TEST_F(LibraryStoreTest, ASaveWhoseReadKeepsFailingWritesNothing) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A"), entryJson("b", "B")}))));
  // Opened before the fault is put in, so the load succeeds and only the save meets it.
  auto store = openStore();
  const QByteArray before = readFile(file());
  RecordedWaits waits;
  FileFaults faults([&](FileOp op, const QString& p) { return op == FileOp::Read && p == file() ? EACCES : 0; });
  // Without the file's current state a merge could drop what another window wrote, so the save
  // gives up instead of writing its own list.
  EXPECT_THROW(await(store->rename(QStringLiteral("a"), QStringLiteral("Z"))), FileSystemError);
  EXPECT_EQ(readFile(file()), before);
  // The number of waits before a save gives up; a load is more patient, as the 27 of the next test
  // show.
  EXPECT_EQ(waits.waits().size(), 8u);
  EXPECT_EQ(store->findById(QStringLiteral("a"))->name, QStringLiteral("Z"));  // kept in memory
}

TEST_F(LibraryStoreTest, AStartUpReadFailureMakesTheFirstSaveMergeStrictly) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A")}))));
  RecordedWaits waits;
  // Held by pointer so that the fault can be lifted in the middle of the test.
  auto faults = std::make_unique<FileFaults>([&](FileOp op, const QString& p) { return op == FileOp::Read && p == file() ? EBUSY : 0; });
  auto store = std::make_unique<LibraryStore>(folder());
  await(store->load());
  // Empty in memory although the file holds a game. Saving this list as it is would wipe that
  // game.
  EXPECT_TRUE(store->games().isEmpty());
  EXPECT_EQ(waits.waits().size(), 27u);
  faults.reset();
  // Not watching: the save must still read and merge, keeping the game it could not read before.
  writeFile(dir.path() + QStringLiteral("/g.jar"), simpleGame(QStringLiteral("G")));
  FallbackJarInspector inspector;
  // Nothing was read at the start, so there is no snapshot and a counts as added elsewhere: the
  // merge keeps it and puts the new game behind it.
  await(store->addJar(std::nullopt, inspector, QStringLiteral("g.jar"), dir.path() + QStringLiteral("/g.jar")));
  QStringList ids;
  // Names, despite the variable: the id of an added game is made anew and cannot be foreseen.
  for (const GameEntry& e : store->games()) ids.append(e.name);
  EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("g")}));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)).size(), 2);
}

TEST_F(LibraryStoreTest, UnreadableElementsAreSkippedOnceLoggedAndKeptThroughMerges) {
  Json broken = entryJson("bad", "Bad");
  broken["sizeBytes"] = "huge";
  // Two kinds of unreadable element: an object with a bad field, and one that is no object at all.
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A"), broken, 7}))));
  LogCapture log;
  auto store = openStore();
  EXPECT_EQ(namesOf(*store), QStringList{QStringLiteral("a:A")});
  await(store->rename(QStringLiteral("a"), QStringLiteral("A2")));
  await(store->rename(QStringLiteral("a"), QStringLiteral("A3")));
  const Json written = JsonFileStore::readNow(file(), ReadMode::Lenient);
  // Both stay at their places through two saves, and the next check shows the bad field unchanged,
  // not replaced by a default.
  EXPECT_EQ(summary(written), (QStringList{QStringLiteral("a:A3"), QStringLiteral("bad:Bad"), QStringLiteral("7")}));
  EXPECT_EQ(written[1]["sizeBytes"], "huge");
  // The load and both merges meet the element, but it is logged once per store, not once per read.
  EXPECT_EQ(log.text().count(QStringLiteral("Bỏ qua game không đọc được trong Kho (id bad)")), 1);
  // Also a store that does not watch keeps them.
  auto quiet = openStore(false);
  await(quiet->rename(QStringLiteral("a"), QStringLiteral("A4")));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)),
            (QStringList{QStringLiteral("a:A4"), QStringLiteral("bad:Bad"), QStringLiteral("7")}));
}

TEST_F(LibraryStoreTest, AnotherWindowsAdditionArrivesThroughTheWatchWithoutAWrite) {
  auto a = openStore();
  auto b = openStore();
  // Atomic because file work may call the hook from another thread than the test's.
  std::atomic<int> renames = 0;
  // Returning 0 lets the operation through, so this only counts. A save ends by renaming its
  // temporary file to library.json, hence one rename is one save.
  FileFaults spy([&](FileOp op, const QString& p) {
    if (op == FileOp::Rename && p == file()) ++renames;
    return 0;
  });
  writeFile(dir.path() + QStringLiteral("/g.jar"), simpleGame(QStringLiteral("G")));
  FallbackJarInspector inspector;
  const GameEntry g = await(a->addJar(std::nullopt, inspector, QStringLiteral("g.jar"), dir.path() + QStringLiteral("/g.jar")));
  EXPECT_EQ(renames, 1);
  ASSERT_TRUE(waitUntil([&]() { return b->findById(g.id).has_value(); }));
  // The whole entry is compared, not only its id.
  EXPECT_EQ(*b->findById(g.id), g);
  // Long enough for both watches, at 50 ms, to have acted on the write.
  spin(200);
  EXPECT_EQ(renames, 1);  // neither B's reload nor A's own watch wrote anything
  EXPECT_EQ(a->games(), b->games());
}

TEST_F(LibraryStoreTest, TheWindowThatSavesLastKeepsItsVersionOfAnEntry) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("x", "X"), entryJson("y", "Y")}))));
  auto a = openStore();
  auto b = openStore();
  a->fileWatch()->setDelay(std::chrono::seconds(60));  // neither reloads before it saves
  b->fileWatch()->setDelay(std::chrono::seconds(60));
  await(a->rename(QStringLiteral("x"), QStringLiteral("Renamed in A")));
  GameSettings s;
  s.fps = 15;
  // B still holds x as it was loaded. Its own change makes x differ from the snapshot, so B's
  // entry is written whole.
  await(b->setGameSettings(QStringLiteral("x"), s));
  const Json written = JsonFileStore::readNow(file(), ReadMode::Lenient);
  EXPECT_EQ(summary(written), (QStringList{QStringLiteral("x:X"), QStringLiteral("y:Y")}));  // whole entries
  // The name from A is lost and not combined with the new fps: the merge chooses between entries,
  // not between fields.
  EXPECT_EQ(written[0]["settings"]["fps"], 15);
  // A game deleted in A and renamed in B before B reloaded comes back; one deleted in B stays
  // deleted although A changed it.
  await(a->remove(QStringLiteral("y")));
  // y is no longer in the file, but B's y now differs from its snapshot and is added again.
  await(b->rename(QStringLiteral("y"), QStringLiteral("Y in B")));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)),
            (QStringList{QStringLiteral("x:X"), QStringLiteral("y:Y in B")}));
  // Brings A up to date, so that the rename of x that follows is its only change.
  await(a->reloadFromFile());
  await(a->rename(QStringLiteral("x"), QStringLiteral("X again")));
  // The file's x is newer than B's snapshot, yet a deletion made here is not undone by a change
  // made elsewhere.
  await(b->remove(QStringLiteral("x")));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("y:Y in B")});
  await(a->reloadFromFile());
  EXPECT_EQ(namesOf(*a), QStringList{QStringLiteral("y:Y in B")});
}

TEST_F(LibraryStoreTest, ListOperations) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(
                        list({entryJson("t1", "Tetris"), entryJson("t2", "Tetris (2)"), entryJson("s", "Snake")}))));
  auto store = openStore(false);
  const std::optional<GameEntry> d1 = await(store->duplicate(QStringLiteral("t1")));
  ASSERT_TRUE(d1);
  // "(2)" is taken by t2, so the next free number is used.
  EXPECT_EQ(d1->name, QStringLiteral("Tetris (3)"));
  EXPECT_NE(d1->id, QStringLiteral("t1"));
  // The number is added to the full name: the "(2)" already there is not read as a counter to
  // raise.
  EXPECT_EQ(await(store->duplicate(QStringLiteral("t2")))->name, QStringLiteral("Tetris (2) (2)"));
  EXPECT_FALSE(await(store->duplicate(QStringLiteral("zz"))));

  // A target past the end means the end: with five entries, 99 becomes 4.
  await(store->moveLibraryEntry(0, 99));
  EXPECT_EQ(store->games().last().id, QStringLiteral("t1"));
  const QList<GameEntry> before = store->games();
  // The list has places 0 to 4, so 5 and -1 name no entry and are ignored; moving 1 to 1 changes
  // nothing either. A bad source is ignored, while a bad target is drawn to the nearest end.
  await(store->moveLibraryEntry(5, 0));
  await(store->moveLibraryEntry(-1, 0));
  await(store->moveLibraryEntry(1, 1));
  EXPECT_EQ(store->games(), before);
  // t1 is at 4, and the target -3 becomes 0.
  await(store->moveLibraryEntry(4, -3));
  EXPECT_EQ(store->games().first().id, QStringLiteral("t1"));

  await(store->markPlayed(QStringLiteral("s")));
  EXPECT_TRUE(store->findById(QStringLiteral("s"))->lastPlayedAt);
  const QRegularExpression idForm(QStringLiteral("^[0-9a-z]{11,16}$"));
  EXPECT_TRUE(idForm.match(store->newGameId()).hasMatch()) << store->newGameId().toStdString();
  // Two calls right after each other must differ, so the id cannot rest on the clock alone.
  EXPECT_NE(store->newGameId(), store->newGameId());
}

TEST_F(LibraryStoreTest, EntriesWithAMidletName) {
  Json a = entryJson("a", "A"), b = entryJson("b", "B"), c = entryJson("c", "C"), d = entryJson("d", "D");
  // Blanks around the name and upper or lower case do not count on either side; "Snakes" in d
  // shows that the whole name must match.
  a["midletName"] = " snake ";
  b["midletName"] = "SNAKE";
  c["midletName"] = "Snake";
  c["isSample"] = true;
  d["midletName"] = "Snakes";
  LibraryStore store(folder());
  // Samples are dropped at load; put one in afterwards through a reload of a file holding it.
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({a, b, d}))));
  await(store.load());
  QStringList found;
  for (const GameEntry& e : store.entriesWithMidletName(QStringLiteral("  Snake "))) found.append(e.id);
  EXPECT_EQ(found, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({a, b, c, d}))));
  await(store.reloadFromFile());
  // A reload keeps the sample that a load would drop, so four entries are there.
  EXPECT_EQ(store.games().size(), 4);
  // c has the same name but is a sample and is left out, so still only a and b.
  EXPECT_EQ(store.entriesWithMidletName(QStringLiteral("snake")).size(), 2);
  // A name of blanks is empty after trimming and finds nothing.
  EXPECT_TRUE(store.entriesWithMidletName(QStringLiteral("   ")).isEmpty());
}

TEST_F(LibraryStoreTest, RemoveDeletesOnlyOurJarAndTheSavedData) {
  const QString games = folder() + QStringLiteral("/games");
  const QString outside = dir.path() + QStringLiteral("/user.jar");
  writeFile(games + QStringLiteral("/a.jar"), QByteArray("jar a"));
  writeFile(outside, QByteArray("the user's own file"));
  writeFile(folder() + QStringLiteral("/rms/a/scores.rms"), QByteArray("1"));
  writeFile(folder() + QStringLiteral("/rms/b/scores.rms"), QByteArray("2"));
  Json a = entryJson("a", "A"), b = entryJson("b", "B"), c = entryJson("c", "C");
  a["jarPath"] = (games + QStringLiteral("/a.jar")).toStdString();
  // Outside the games folder: the entry may go, the user's file may not.
  b["jarPath"] = outside.toStdString();
  // Begins with the path of the games folder, but each ".." climbs one level: games to library,
  // library to the temporary folder, so it names user.jar. Comparing the start of the text alone
  // would delete that file.
  c["jarPath"] = (games + QStringLiteral("/../../user.jar")).toStdString();
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({a, b, c}))));
  auto store = openStore();
  await(store->remove(QStringLiteral("a")));
  await(store->remove(QStringLiteral("b")));
  await(store->remove(QStringLiteral("c")));
  EXPECT_FALSE(QFileInfo::exists(games + QStringLiteral("/a.jar")));
  EXPECT_EQ(readFile(outside), QByteArray("the user's own file"));
  // The saves go by id, so those of b are deleted too although its jar stays.
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/rms/a")));
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/rms/b")));
  EXPECT_TRUE(store->games().isEmpty());
  // The last removal writes an empty list; the file itself is not deleted.
  EXPECT_EQ(JsonFileStore::readNow(file(), ReadMode::Lenient), Json::array());
}

TEST_F(LibraryStoreTest, DeleteSavedDataOnlyForPlainIds) {
  // An id of letters, digits, "_" and "-", which must be accepted.
  writeFile(folder() + QStringLiteral("/rms/ok_id-1/x"), QByteArray("1"));
  writeFile(folder() + QStringLiteral("/rms.x/y"), QByteArray("1"));
  writeFile(folder() + QStringLiteral("/keep/z"), QByteArray("1"));
  // A link inside a game's folder is removed, never followed.
  QDir().mkpath(folder() + QStringLiteral("/rms/linked"));
  ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/keep"), folder() + QStringLiteral("/rms/linked/out")));
  LibraryStore store(folder());
  // Joined to rms/, "../keep" would reach the keep folder, ".." the whole library and an empty id
  // all saves at once. Dots and backslashes are refused anywhere in an id, not only at its start.
  for (const char* id : {"../keep", "..", ".x", "a.b", "a\\b", "", "..\\keep"}) {
    SCOPED_TRACE(id);
    await(store.deleteSavedData(QString::fromUtf8(id)));
  }
  EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/keep/z")));
  EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/rms.x/y")));
  await(store.deleteSavedData(QStringLiteral("ok_id-1")));
  await(store.deleteSavedData(QStringLiteral("linked")));
  // A game that never saved anything has no folder, and deleting it must end without an error.
  await(store.deleteSavedData(QStringLiteral("never-existed")));
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/rms/ok_id-1")));
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/rms/linked")));
  // Reached only through the link in rms/linked, so it stands as long as the link is removed and
  // not entered.
  EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/keep/z")));
}

TEST_F(LibraryStoreTest, FillMissingIconsTakesThemFromTheJarsAndSavesOnce) {
  const QString games = folder() + QStringLiteral("/games");
  // MIDlet-1 holds the name, the icon's path in the jar and the class; the icon is looked up
  // through the second part.
  writeFile(games + QStringLiteral("/a.jar"),
            gameJar({QStringLiteral("MIDlet-1: A, i.png, M")}, JarBuilder().add("i.png", pngBytes(100))));
  // This jar and the missing one of c must be passed over without stopping the search or failing
  // the call.
  writeFile(games + QStringLiteral("/b.jar"), QByteArray("not a jar"));
  Json a = entryJson("a", "A"), b = entryJson("b", "B"), c = entryJson("c", "C");
  a["jarPath"] = (games + QStringLiteral("/a.jar")).toStdString();
  b["jarPath"] = (games + QStringLiteral("/b.jar")).toStdString();
  c["jarPath"] = (games + QStringLiteral("/missing.jar")).toStdString();
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({a, b, c}))));
  auto store = openStore();
  std::atomic<int> renames = 0;
  FileFaults spy([&](FileOp op, const QString& p) {
    if (op == FileOp::Rename && p == file()) ++renames;
    return 0;
  });
  FallbackJarInspector inspector;
  await(store->fillMissingIcons(inspector));
  EXPECT_EQ(store->findById(QStringLiteral("a"))->iconPng, pngBytes(100));
  EXPECT_FALSE(store->findById(QStringLiteral("b"))->iconPng);
  // One save for the whole round, not one for each entry looked at.
  EXPECT_EQ(renames, 1);
  await(store->fillMissingIcons(inspector));
  EXPECT_EQ(renames, 1);  // nothing more to add: no save
}

TEST_F(LibraryStoreTest, AStoreDestroyedWhileSavingEndsItsWorkSafely) {
  writeFile(file(), QByteArray::fromStdString(JsonFileStore::encode(list({entryJson("a", "A")}))));
  auto store = openStore();
  // Neither future is awaited, so both calls can still be under way when the store goes.
  QFuture<void> saving = store->rename(QStringLiteral("a"), QStringLiteral("Z"));
  QFuture<void> reloading = store->reloadFromFile();
  store.reset();  // the window closes while its save waits for the disk
  // Work that waits for a store that is gone would never finish; here both must end in some way.
  EXPECT_TRUE(waitUntil([&]() { return saving.isFinished() && reloading.isFinished(); }));
  // The rename ends as cancelled, so whoever awaits it does not take it for done. For the reload
  // only its end is required.
  EXPECT_TRUE(saving.isCanceled());
  // Writes already handed over may still run after the store is gone. They must be through before
  // the next store opens, or they could land on top of its save.
  EXPECT_TRUE(waitForQueuedWrites());
  // The lock was let go: another window saves at once.
  auto other = openStore();
  await(other->rename(QStringLiteral("a"), QStringLiteral("Y")));
  EXPECT_EQ(summary(JsonFileStore::readNow(file(), ReadMode::Lenient)), QStringList{QStringLiteral("a:Y")});
}

TEST(FixLibraryJarPaths, RewritesWholeLeadingComponentsThroughATemporaryFile) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/library.json");
  Json l = Json::array();
  // In order: a file below the old folder, the old folder itself, a longer folder name with the
  // same start, another letter case, another place. Only the first two may change.
  for (const char* p : {"/old/Kavrilo/library/games/a.jar", "/old/Kavrilo", "/old/Kavrilo2/library/games/b.jar",
                        "/OLD/Kavrilo/library/games/c.jar", "/elsewhere/d.jar"}) {
    Json e = entryJson("x", "X");
    e["jarPath"] = p;
    l.push_back(e);
  }
  l.push_back(Json{{"id", "n"}, {"jarPath", nullptr}});
  l.push_back("not a map");
  writeFile(file, QByteArray::fromStdString(JsonFileStore::encode(l)));
  // The old path ends in a slash and the new one does not, and no slash may be lost or doubled:
  // "/old/Kavrilo/library/games/a.jar" becomes "/new/K" plus "/library/games/a.jar".
  fixLibraryJarPaths(file, QStringLiteral("/old/Kavrilo/"), QStringLiteral("/new/K"));
  const Json fixed = JsonFileStore::readNow(file, ReadMode::Lenient);
  QStringList paths;
  for (const Json& e : fixed) {
    // The string element must be ruled out before a key is asked for, and the null path of n is
    // passed over, which leaves the five paths compared below.
    if (e.is_object() && e["jarPath"].is_string()) paths.append(QString::fromStdString(e["jarPath"].get<std::string>()));
  }
  EXPECT_EQ(paths, (QStringList{QStringLiteral("/new/K/library/games/a.jar"), QStringLiteral("/new/K"),
                                QStringLiteral("/old/Kavrilo2/library/games/b.jar"),
                                QStringLiteral("/OLD/Kavrilo/library/games/c.jar"), QStringLiteral("/elsewhere/d.jar")}));
  // The null path and the element that is no object are written back, not dropped.
  EXPECT_EQ(fixed.size(), l.size());
  EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("library.json")});

  // A missing file, a file that is no list, and a broken file are left alone; the broken one is logged.
  fixLibraryJarPaths(dir.path() + QStringLiteral("/none.json"), QStringLiteral("/a"), QStringLiteral("/b"));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/none.json")));
  // The path would fit "/a", so the file stays the same only because an object is no list.
  writeFile(file, QByteArray("{\"jarPath\": \"/a/x\"}"));
  fixLibraryJarPaths(file, QStringLiteral("/a"), QStringLiteral("/b"));
  EXPECT_EQ(readFile(file), QByteArray("{\"jarPath\": \"/a/x\"}"));
  writeFile(file, QByteArray("[broken"));
  // Started only now, so the message can come from the broken file alone.
  LogCapture log;
  fixLibraryJarPaths(file, QStringLiteral("/a"), QStringLiteral("/b"));
  EXPECT_TRUE(log.text().contains(QStringLiteral("Sửa đường dẫn file game trong kho lỗi: ")));
  EXPECT_EQ(readFile(file), QByteArray("[broken"));
}

}  // namespace
