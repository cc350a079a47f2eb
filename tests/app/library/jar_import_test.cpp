// Jar import: adding and replacing games (their files, names, saved data and settings), the
// overwrite question and its answers, opening by path, batches with their summary toast, and the
// pickers, with the dialogs scripted.
#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <deque>

#include "bridge_core_calls.h"
#include "library/jar_import.h"
#include "base/app_errors.h"
#include "library/library_store.h"
#include "library_test_support.h"
#include "app/common/test_files.h"

using namespace libtest;

namespace {

using apptest::u;

// The shell's dialogs, answered from a script.
class ScriptedDialogs final : public ImportDialogs {
 public:
  // Taken from the front, one for each question. When the queue is empty the question gets
  // nullopt, the same as a cancelled dialog, so a test that expects a choice has to queue it
  // first.
  std::deque<std::optional<OverwriteChoice>> answers;
  // The candidates of each question, in the order the dialog received them; a test reads both how
  // often it was asked and how the rows were sorted.
  QList<QList<GameEntry>> asked;
  QList<std::pair<QString, ImportToastKind>> toasts;
  // Runs while the question is open: after the candidates are recorded and before an answer is
  // taken, so a test can destroy the screen at exactly that point.
  std::function<void()> onAsk;

  QFuture<std::optional<OverwriteChoice>> chooseOverwriteTarget(QList<GameEntry> candidates) override {
    asked.append(candidates);
    if (onAsk) onAsk();
    std::optional<OverwriteChoice> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return readyFuture(answer);
  }
  void showToast(QString text, ImportToastKind kind) override { toasts.append({text, kind}); }
};

// A non-empty list is a selection, an empty one a cancelled dialog, and nullopt a runner without
// the method. A set failure wins over the answer, so a test that goes back to answers must reset
// it.
class ScriptedRunnerPicker final : public WindowJarPicker {
 public:
  std::optional<QStringList> answer;
  std::optional<QString> failure;
  // The multiple flag of each call, recorded before the failure check so that failing calls are
  // counted too.
  QList<bool> calls;
  QFuture<std::optional<QStringList>> pickJar(bool multiple, QString title) override {
    calls.append(multiple);
    EXPECT_EQ(title, u(kPickJarTitle));
    if (failure) return failedFuture<std::optional<QStringList>>(AppError(*failure));
    return readyFuture(answer);
  }
};

// Ignores the multiple flag and returns the whole scripted list, which leaves it to pickJarFiles
// to cut the list down when one file was asked for.
class ScriptedPlatformPicker final : public PlatformJarPicker {
 public:
  QList<PickedJarFile> answer;
  int calls = 0;
  QFuture<QList<PickedJarFile>> pickFiles(bool, QString) override {
    ++calls;
    return readyFuture(answer);
  }
};

// Runs a real LibraryStore and JarImporter on a temporary folder; just the dialogs and the
// stopping of a game are replaced, so the tests can check the files on disk as well as the
// entries.
class JarImportTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the importer goes before the store, inspector and
  // dialogs it was built on, and the folder is removed last, after the store that works in it.
  QTemporaryDir dir;
  std::unique_ptr<LibraryStore> library;
  FallbackJarInspector fallback;
  ScriptedDialogs dialogs;
  // The ids the importer asked to stop, in order. The callback does nothing else, so no running
  // game is needed.
  QStringList stopped;
  std::unique_ptr<JarImporter> importer;
  // Stands for the screen that started the import. It lives as long as the fixture; tests about a
  // vanished screen make their own object and delete it.
  QObject screen;

  // Kept apart from the "in" folder where put() writes, so a source file can't be mistaken for one
  // the library created.
  QString folder() const { return dir.path() + QStringLiteral("/library"); }
  QString games() const { return folder() + QStringLiteral("/games"); }
  void SetUp() override {
    QDir().mkpath(folder());
    library = std::make_unique<LibraryStore>(folder());
    // The first load is awaited before the file is watched and before the importer gets the store,
    // so each test starts from a loaded, empty library.
    await(library->load());
    library->watchFile();
    importer = std::make_unique<JarImporter>(*library, fallback, dialogs, [this](QString id) {
      stopped.append(id);
      return readyFuture();
    });
  }
  // A file of the test's own folder.
  QString put(const QString& name, const QByteArray& bytes) {
    const QString path = dir.path() + QStringLiteral("/in/") + name;
    writeFile(path, bytes);
    return path;
  }
  // Goes straight to the store, past the importer, so no overwrite question is asked. This is how
  // tests get several games with the same MIDlet name.
  GameEntry add(const QString& name, const QByteArray& jar) {
    return await(library->addJar(std::nullopt, fallback, name, put(name, jar)));
  }
  QStringList gameFiles() const { return entriesOf(games()); }
};

TEST_F(JarImportTest, AddingTakesTheManifestAndNamesTheGameAfterItsFile) {
  GameSettings keypad;
  keypad.keySize = KeySize::large;
  // The provider supplies the settings of a new entry; the large key size set here is looked for
  // on the added game below.
  library->setDefaultSettingsProvider([keypad]() { return GameSettings::withKeypadOf(GameSettings{}, keypad); });
  const QByteArray jar = gameJar({QStringLiteral("MIDlet-Name: Snake"), QStringLiteral("MIDlet-Vendor: Nokia"),
                                  QStringLiteral("MIDlet-Version: 1.2"), QStringLiteral("MIDlet-1: Snake, /i.png, S"),
                                  QStringLiteral("MicroEdition-Profile: MIDP-2.0"),
                                  QStringLiteral("MicroEdition-Configuration: CLDC-1.1")},
                                 JarBuilder().add("i.png", pngBytes(120)));
  const GameEntry e = add(QStringLiteral(" Rắn Săn Mồi .JAR"), jar);
  // The extension is dropped whatever its case and the rest is trimmed, while fileName below keeps
  // the picked name as it was, spaces included.
  EXPECT_EQ(e.name, QStringLiteral("Rắn Săn Mồi"));
  EXPECT_EQ(e.midletName, QStringLiteral("Snake"));
  EXPECT_EQ(e.vendor, QStringLiteral("Nokia"));
  EXPECT_EQ(e.version, QStringLiteral("1.2"));
  EXPECT_EQ(e.profile, QStringLiteral("MIDP-2.0"));
  EXPECT_EQ(e.configuration, QStringLiteral("CLDC-1.1"));
  EXPECT_EQ(e.fileName, QStringLiteral(" Rắn Săn Mồi .JAR"));
  // The stored file is named after the entry's id, so two games picked under the same file name
  // don't collide.
  EXPECT_EQ(e.jarPath, games() + u'/' + e.id + QStringLiteral(".jar"));
  EXPECT_EQ(e.sizeBytes, jar.size());
  EXPECT_EQ(readFile(*e.jarPath), jar);
  // The manifest writes the icon as "/i.png" but the archive entry is "i.png": the leading slash
  // must not stop the lookup.
  EXPECT_EQ(e.iconPng, pngBytes(120));
  EXPECT_FALSE(e.lastPlayedAt);
  EXPECT_EQ(e.settings.keySize, KeySize::large);
  EXPECT_EQ(library->games(), QList<GameEntry>{e});
  // From bytes, and a file named only ".jar" gets the MIDlet name.
  const GameEntry fromBytes = await(library->addJar(jar, fallback, QStringLiteral(".jar")));
  // Without its extension ".jar" leaves an empty name, so the MIDlet name from the manifest steps
  // in.
  EXPECT_EQ(fromBytes.name, QStringLiteral("Snake"));
  EXPECT_EQ(readFile(*fromBytes.jarPath), jar);
}

TEST_F(JarImportTest, TheSharedGamesImportThroughTheFallbackAndTheCore) {
  if (sharedGame("Stars.jar").isEmpty()) GTEST_SKIP() << "the shared games folder is missing";
  BridgeCoreCalls calls;
  NativeJarInspector core(calls);
  struct Case {
    const char* file;
    const char* name;
    const char* vendor;
    const char* version;
  };
  const Case cases[] = {{"Stars.jar", "Stars", "dequeued.cc", "0.1"},
                        {"Sokoban-preverified.jar", "Sokoban", "Vendor", "1.0"},
                        {"OpenTTY-1.0.jar", "OpenTTY", "Mr Lima", "1.0"}};
  // Both inspectors must read the same values from the same files. They share one library, so in
  // the second round each jar meets the game that the first round added.
  for (JarInspector* inspector : {static_cast<JarInspector*>(&fallback), static_cast<JarInspector*>(&core)}) {
    // The stop callback is left empty because the queued answers all create new entries and none
    // replaces a game.
    JarImporter through(*library, *inspector, dialogs, {});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      dialogs.answers.push_back(OverwriteChoice{});  // the second round: "Tạo Mới"
      const ImportOutcome out = await(through.importJar(&screen, QString::fromUtf8(c.file), sharedGame(c.file)));
      ASSERT_EQ(out.result, ImportResult::added);
      EXPECT_EQ(out.entry->midletName, QString::fromUtf8(c.name));
      EXPECT_EQ(out.entry->vendor, QString::fromUtf8(c.vendor));
      EXPECT_EQ(out.entry->version, QString::fromUtf8(c.version));
      EXPECT_EQ(readFile(*out.entry->jarPath), readFile(sharedGame(c.file)));
    }
  }
  // Two inspectors times three files: the second round made new entries beside the first three.
  EXPECT_EQ(library->games().size(), 6);
}

TEST_F(JarImportTest, FilesThatAreNoGamesGiveTheirTextAndLeaveNothing) {
  struct Case {
    const char* name;
    QString path;
    const char16_t* want;
  };
  std::vector<Case> cases = {
      {"a text file named .jar", put(QStringLiteral(".jar"), QByteArray("hello, I am text\n")), kNotZipText},
      {"a jar without manifest", put(QStringLiteral("x.jar"), JarBuilder().add("a.class", QByteArray(9, 'x')).build()),
       kNoManifestText},
  };
  // This case depends on the shared folder, so it is left out when the folder is missing and the
  // others still run.
  if (!sharedGame("Stars.jar").isEmpty()) {
    cases.push_back({"the Sokoban classes without a MIDlet entry", sharedGame("Sokoban-classes-no-midlet-entry.jar"), kNoMidletText});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      await(importer->importJar(&screen, QFileInfo(c.path).fileName(), c.path));
      // FAIL returns from the test body, so reaching it means that no exception came.
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), u(c.want));
    }
    try {
      // The same file given to the store directly: the check has to hold there too, not just on
      // the importer's way.
      await(library->addJar(std::nullopt, fallback, QFileInfo(c.path).fileName(), c.path));
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), u(c.want));
    }
  }
  EXPECT_TRUE(library->games().isEmpty());
  EXPECT_TRUE(gameFiles().isEmpty());
  // importJar reports by throwing and shows nothing itself; the toast is left to its callers,
  // openJarPath and the batch import.
  EXPECT_TRUE(dialogs.toasts.isEmpty());
}

TEST_F(JarImportTest, AFullDiskWhileCopyingGivesItsTextAndLeavesNothing) {
  const QString source = put(QStringLiteral("g.jar"), simpleGame(QStringLiteral("G")));
  LogCapture log;
  // The hook returns an errno to make an operation fail and 0 to let it through. Here just the
  // copy into the library fails, so reading and inspecting the source still work.
  FileFaults faults([](FileOp op, const QString&) { return op == FileOp::Copy ? ENOSPC : 0; });
  try {
    await(library->addJar(std::nullopt, fallback, QStringLiteral("g.jar"), source));
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.text(), u(kDiskFullText));
  }
  EXPECT_TRUE(library->games().isEmpty());
  EXPECT_TRUE(gameFiles().isEmpty());
  // The user gets the plain disk-full text, while the log keeps the operation that failed.
  EXPECT_TRUE(log.text().contains(QStringLiteral("[app] Lỗi file game: copy ")));
}

TEST_F(JarImportTest, AFailedSaveTakesTheNewGameOutAgain) {
  RecordedWaits waits;
  // Fails just the rename onto library.json. The jar is already in the games folder by then, so
  // the store has to undo both the entry and the file.
  FileFaults faults([this](FileOp op, const QString& p) {
    return op == FileOp::Rename && p == folder() + QStringLiteral("/library.json") ? EACCES : 0;
  });
  int notified = 0;
  QObject::connect(library.get(), &LibraryStore::changed, &screen, [&]() { ++notified; });
  EXPECT_THROW(await(library->addJar(simpleGame(QStringLiteral("G")), fallback, QStringLiteral("g.jar"))), FormatError);
  EXPECT_TRUE(library->games().isEmpty());
  // A jar left behind here would belong to no entry.
  EXPECT_TRUE(gameFiles().isEmpty());
  EXPECT_GE(notified, 2);  // the save showed it, its removal was shown too
}

TEST_F(JarImportTest, ANewVersionKeepsSavedDataSettingsAndAChosenName) {
  const GameEntry renamed = add(QStringLiteral("snake-1.0.jar"), simpleGame(QStringLiteral("Snake"), QStringLiteral("1.0")));
  // The new name matches neither the file name "snake-1.0" nor the MIDlet name "Snake". That is
  // what marks it as chosen by the user and keeps it through the replacement.
  await(library->rename(renamed.id, QStringLiteral("Rắn Của Tôi")));
  GameSettings settings;
  settings.fps = 25;
  settings.hiddenKeys = {QStringLiteral("#")};
  await(library->setGameSettings(renamed.id, settings));
  await(library->markPlayed(renamed.id));
  // Saved data lives in a folder named after the game's id, so it survives as long as the
  // replacement keeps the id.
  writeFile(folder() + QStringLiteral("/rms/") + renamed.id + QStringLiteral("/scores"), QByteArray("high score 9000"));
  // A copy taken after the rename, the settings and the play mark, so the comparisons below cover
  // all three.
  const GameEntry before = *library->findById(renamed.id);

  const QByteArray v2 = simpleGame(QStringLiteral("Snake"), QStringLiteral("2.0"));
  const GameEntry after = await(library->replaceJarLocked(renamed.id, std::nullopt, fallback, QStringLiteral("snake-2.0.jar"),
                                                          put(QStringLiteral("snake-2.0.jar"), v2)));
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.name, QStringLiteral("Rắn Của Tôi"));
  EXPECT_EQ(after.version, QStringLiteral("2.0"));
  EXPECT_EQ(after.fileName, QStringLiteral("snake-2.0.jar"));
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.addedAt, before.addedAt);
  EXPECT_EQ(after.lastPlayedAt, before.lastPlayedAt);
  EXPECT_EQ(after.sizeBytes, v2.size());
  EXPECT_EQ(readFile(games() + u'/' + after.id + QStringLiteral(".jar")), v2);
  EXPECT_EQ(readFile(folder() + QStringLiteral("/rms/") + after.id + QStringLiteral("/scores")), QByteArray("high score 9000"));
  // One file and no more: whatever the replacement wrote on the way is gone, and the new jar took
  // the old one's name.
  EXPECT_EQ(gameFiles(), QStringList{after.id + QStringLiteral(".jar")});

  // A game still named after its old file takes the new file's name.
  const GameEntry plain = add(QStringLiteral("tetris-1.jar"), simpleGame(QStringLiteral("Tetris")));
  const GameEntry plainAfter = await(library->replaceJar(plain.id, simpleGame(QStringLiteral("Tetris"), QStringLiteral("2")), fallback,
                                                         QStringLiteral("tetris-2.jar"), std::nullopt));
  // "tetris-1" was just the old file name without its extension, so it counts as automatic and
  // follows the new file.
  EXPECT_EQ(plainAfter.name, QStringLiteral("tetris-2"));
  // One named after its MIDlet takes the new file's name as well; an empty new file name the MIDlet's.
  await(library->rename(plain.id, QStringLiteral("Tetris")));
  // The name now equals the old MIDlet name "Tetris" and is replaceable again. ".jar" leaves
  // nothing to use, so the new manifest's "Tetris 3" is taken.
  EXPECT_EQ(await(library->replaceJar(plain.id, simpleGame(QStringLiteral("Tetris 3")), fallback, QStringLiteral(".jar"), std::nullopt)).name,
            QStringLiteral("Tetris 3"));
}

TEST_F(JarImportTest, AFailedReplacementKeepsTheOldJarAndLeavesNoNewFile) {
  // This jar has an icon and the replacements below have none, so a half-applied replacement would
  // show in the entry as well as in the file.
  const QByteArray v1 = gameJar({QStringLiteral("MIDlet-1: Snake, i.png, S")}, JarBuilder().add("i.png", pngBytes(90)));
  const GameEntry game = add(QStringLiteral("snake.jar"), v1);
  struct Case {
    const char* name;
    QByteArray bytes;
    std::function<int(FileOp, const QString&)> fault;
    const char16_t* want;
  };
  // The cases fail at three successive stages: the inspection of the bytes, the writing of the new
  // file, and the rename onto the old jar. The last one matches paths ending in ".jar", so renames
  // of other files still work.
  const Case cases[] = {
      {"not a game", QByteArray("plain text"), {}, kNotZipText},
      {"a full disk", simpleGame(QStringLiteral("Snake")), [](FileOp op, const QString&) { return op == FileOp::Write ? ENOSPC : 0; },
       kDiskFullText},
      {"the rename fails", simpleGame(QStringLiteral("Snake")),
       [](FileOp op, const QString& p) { return op == FileOp::Rename && p.endsWith(QStringLiteral(".jar")) ? EPERM : 0; },
       kFileErrorText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed for one case at a time, and just when the case has a fault; the first one fails
    // through its bytes alone.
    std::optional<FileFaults> faults;
    if (c.fault) faults.emplace(c.fault);
    try {
      await(library->replaceJarLocked(game.id, c.bytes, fallback, QStringLiteral("new.jar"), std::nullopt));
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), u(c.want));
    }
    // The faults are lifted before the files are read back and before the next case starts.
    faults.reset();
    EXPECT_EQ(readFile(*game.jarPath), v1);
    EXPECT_EQ(gameFiles(), QStringList{game.id + QStringLiteral(".jar")});
    // Compares the whole entry, so neither the version, size or icon of the rejected jar may have
    // been taken over.
    EXPECT_EQ(*library->findById(game.id), game);
  }
  try {
    // An id that isn't in the library gives an error with its own text and doesn't turn into an
    // added game.
    await(library->replaceJar(QStringLiteral("unknown"), v1, fallback, QStringLiteral("x.jar"), std::nullopt));
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Không Tìm Thấy Game Cần Ghi Đè"));
  }
}

TEST_F(JarImportTest, AReplacementWritesTheGamesOwnJarNeverAFileElsewhere) {
  const QString userFile = put(QStringLiteral("mine.jar"), simpleGame(QStringLiteral("Mine")));
  // Starts from the JSON of a default entry so that all its fields are present, then overrides
  // those that matter here.
  Json entry = GameEntry{}.toJson();
  entry["id"] = "g1";
  entry["name"] = "Mine";
  entry["midletName"] = "Mine";
  // The entry points at a file outside the library's games folder, so writing to the recorded path
  // would overwrite the user's own jar.
  entry["jarPath"] = userFile.toStdString();
  writeFile(folder() + QStringLiteral("/library.json"), QByteArray::fromStdString(JsonFileStore::encode(Json::array({entry}))));
  // The store loaded an empty library in SetUp; without this reload it would not know the entry
  // just written to disk.
  await(library->reloadFromFile());
  ASSERT_TRUE(library->findById(QStringLiteral("g1")));
  const GameEntry after = await(library->replaceJar(QStringLiteral("g1"), simpleGame(QStringLiteral("Mine"), QStringLiteral("9")),
                                                    fallback, QStringLiteral("mine-9.jar"), std::nullopt));
  // The entry moves to games/<id>.jar, and later replacements will find it there.
  EXPECT_EQ(after.jarPath, games() + QStringLiteral("/g1.jar"));
  // The jar can be rebuilt for the comparison because the builder writes fixed times and dates:
  // the same manifest gives the same bytes.
  EXPECT_EQ(readFile(userFile), simpleGame(QStringLiteral("Mine")));
}

TEST_F(JarImportTest, ReplacementsOfOneGameRunOneAfterAnother) {
  const GameEntry game = add(QStringLiteral("g.jar"), simpleGame(QStringLiteral("G"), QStringLiteral("1")));
  QFuture<GameEntry> a = library->replaceJarLocked(game.id, simpleGame(QStringLiteral("G"), QStringLiteral("2")), fallback,
                                                   QStringLiteral("g2.jar"), std::nullopt);
  // Started before the first one is awaited, so the two would overlap if they were not queued by
  // game.
  QFuture<GameEntry> b = library->replaceJarLocked(game.id, simpleGame(QStringLiteral("G"), QStringLiteral("3")), fallback,
                                                   QStringLiteral("g3.jar"), std::nullopt);
  // Each future reports the version it wrote itself; the library and the file end with the second
  // one.
  EXPECT_EQ(await(a).version, QStringLiteral("2"));
  EXPECT_EQ(await(b).version, QStringLiteral("3"));
  EXPECT_EQ(library->findById(game.id)->version, QStringLiteral("3"));
  EXPECT_EQ(readFile(*game.jarPath), simpleGame(QStringLiteral("G"), QStringLiteral("3")));
}

TEST_F(JarImportTest, TheOverwriteQuestionDecidesBetweenANewEntryAndAReplacement) {
  const GameEntry old1 = add(QStringLiteral("snake-a.jar"), simpleGame(QStringLiteral("Snake")));
  // "snake " and "SNAKE" count as the same game as "Snake": MIDlet names are compared without
  // regard to case or outer spaces.
  const GameEntry old2 = add(QStringLiteral("snake-b.jar"), simpleGame(QStringLiteral("snake ")));
  const GameEntry old3 = add(QStringLiteral("snake-c.jar"), simpleGame(QStringLiteral("SNAKE")));
  await(library->markPlayed(old1.id));
  await(library->markPlayed(old2.id));  // played last: first in the list
  const QString v2 = put(QStringLiteral("snake-2.jar"), simpleGame(QStringLiteral("Snake"), QStringLiteral("2")));

  // Cancelled: nothing happens.
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(await(importer->importJar(&screen, QStringLiteral("snake-2.jar"), v2)).result, ImportResult::skipped);
  ASSERT_EQ(dialogs.asked.size(), 1);
  QStringList order;
  for (const GameEntry& e : dialogs.asked[0]) order.append(e.id);
  // Sorted by last play, newest first; old3 was not played and comes at the end.
  EXPECT_EQ(order, (QStringList{old2.id, old1.id, old3.id}));
  EXPECT_EQ(library->games().size(), 3);

  // "Tạo Mới": a game of its own.
  dialogs.answers.push_back(OverwriteChoice{});
  const ImportOutcome created = await(importer->importJar(&screen, QStringLiteral("snake-2.jar"), v2));
  EXPECT_EQ(created.result, ImportResult::added);
  EXPECT_EQ(library->games().size(), 4);

  // An entry: the game is stopped first, then its jar replaced.
  dialogs.answers.push_back(OverwriteChoice{old3});
  const ImportOutcome replaced = await(importer->importJar(&screen, QStringLiteral("snake-2.jar"), v2));
  EXPECT_EQ(replaced.result, ImportResult::replaced);
  EXPECT_EQ(replaced.entry->id, old3.id);
  EXPECT_EQ(replaced.entry->version, QStringLiteral("2"));
  // Holds one id although three imports have run: neither the cancelled one nor the new entry
  // stopped a game.
  EXPECT_EQ(stopped, QStringList{old3.id});
  EXPECT_EQ(library->games().size(), 4);

  // A screen that is gone before the question skips without asking.
  QObject* gone = new QObject;
  QFuture<ImportOutcome> late = importer->importJar(gone, QStringLiteral("snake-2.jar"), v2);
  delete gone;
  const qsizetype askedBefore = dialogs.asked.size();
  EXPECT_EQ(await(late).result, ImportResult::skipped);
  // The count is what proves the point. With no answer queued, a question would also have ended as
  // skipped.
  EXPECT_EQ(dialogs.asked.size(), askedBefore);
}

TEST_F(JarImportTest, OpeningByPath) {
  const QByteArray jar = simpleGame(QStringLiteral("Chess"));
  const GameEntry existing = add(QStringLiteral("chess.jar"), jar);

  // An empty result means there is nothing to open; the reason has been shown as a toast, and a
  // missing file doesn't throw.
  EXPECT_FALSE(await(importer->openJarPath(&screen, dir.path() + QStringLiteral("/gone/x.jar"))));
  ASSERT_EQ(dialogs.toasts.size(), 1);
  EXPECT_EQ(dialogs.toasts[0], std::pair(QStringLiteral("Không Tìm Thấy File: x.jar"), ImportToastKind::error));

  // A byte-identical jar opens the entry as it is.
  const auto same = await(importer->openJarPath(&screen, put(QStringLiteral("copy.jar"), jar)));
  ASSERT_TRUE(same);
  // The first value tells whether the library changed: false for a jar that was already there,
  // true for an added or replaced game.
  EXPECT_FALSE(same->first);
  EXPECT_EQ(same->second.id, existing.id);
  EXPECT_EQ(library->games().size(), 1);

  // A new version replacing a game opens the replaced entry, although another game has the same
  // file name.
  const GameEntry other = add(QStringLiteral("chess-2.jar"), simpleGame(QStringLiteral("Other")));
  // Now a search by file name would meet the wrong game first, so the result has to come from the
  // import's own outcome.
  await(library->moveLibraryEntry(1, 0));  // the other game of that file name comes first
  const QString v2 = put(QStringLiteral("chess-2.jar"), simpleGame(QStringLiteral("Chess"), QStringLiteral("2")));
  dialogs.answers.push_back(OverwriteChoice{existing});
  const auto replaced = await(importer->openJarPath(&screen, v2));
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->first);
  EXPECT_EQ(replaced->second.id, existing.id);
  EXPECT_NE(replaced->second.id, other.id);

  // A file that is no game.
  EXPECT_FALSE(await(importer->openJarPath(&screen, put(QStringLiteral("bad.jar"), QByteArray("text")))));
  // Here the FormatError of the import is caught and its text is put into the toast after the file
  // name.
  EXPECT_EQ(dialogs.toasts.last(),
            std::pair(QStringLiteral("Không Mở Được bad.jar — File Không Phải Jar / Zip Hợp Lệ"), ImportToastKind::error));

  // A new game.
  const auto added = await(importer->openJarPath(&screen, put(QStringLiteral("go.jar"), simpleGame(QStringLiteral("Go")))));
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->first);
  EXPECT_EQ(added->second.midletName, QStringLiteral("Go"));
}

TEST_F(JarImportTest, FindSameJarComparesEveryByte) {
  const QByteArray a = simpleGame(QStringLiteral("AAAA"));
  QByteArray b = a;
  // Flips the lowest bit of the middle byte. The size stays equal, and a comparison of just the
  // first or last bytes would miss it.
  b[b.size() / 2] = char(b[b.size() / 2] ^ 1);  // same size, one byte differs
  const GameEntry ea = add(QStringLiteral("a.jar"), a);
  // The file name plays no part: a2.jar is found as the game added from a.jar.
  EXPECT_EQ(await(library->findSameJar(put(QStringLiteral("a2.jar"), a)))->id, ea.id);
  EXPECT_FALSE(await(library->findSameJar(put(QStringLiteral("b.jar"), b))));
  // A path without a file is simply no match and doesn't throw.
  EXPECT_FALSE(await(library->findSameJar(dir.path() + QStringLiteral("/none.jar"))));
  // With the stored jar gone, the entry has nothing to compare with and must be passed over
  // without an error.
  QFile::remove(*ea.jarPath);
  EXPECT_FALSE(await(library->findSameJar(put(QStringLiteral("a3.jar"), a))));
}

TEST_F(JarImportTest, ABatchEndsWithOneSummaryToast) {
  ScriptedRunnerPicker runner;
  ScriptedPlatformPicker platform;
  runner.answer = QStringList{put(QStringLiteral("one.jar"), simpleGame(QStringLiteral("One"))),
                              put(QStringLiteral("bad.jar"), QByteArray("text")),
                              put(QStringLiteral("two.JAR"), simpleGame(QStringLiteral("Two"))),
                              put(QStringLiteral("notes.txt"), QByteArray("skipped by the filter"))};
  await(importer->importPickedJars(&screen, &runner, platform));
  // The runner gave an answer, so the platform picker isn't opened as well.
  EXPECT_EQ(platform.calls, 0);
  ASSERT_EQ(dialogs.toasts.size(), 1);
  // Two added and one failed make a warning. "two.JAR" passes the filter in spite of its case, and
  // notes.txt is dropped before the import, so it isn't counted as an error.
  EXPECT_EQ(dialogs.toasts[0], std::pair(QStringLiteral("Đã Thêm 2 Game · Lỗi 1 File — bad.jar: File Không Phải Jar / Zip Hợp Lệ"),
                                         ImportToastKind::warning));
  EXPECT_EQ(library->games().size(), 2);

  // Only files that are no games: the same line as an error toast.
  runner.answer = QStringList{put(QStringLiteral("bad.jar"), QByteArray("text"))};
  await(importer->importPickedJars(&screen, &runner, platform));
  EXPECT_EQ(dialogs.toasts.last(), std::pair(QStringLiteral("Lỗi 1 File — bad.jar: File Không Phải Jar / Zip Hợp Lệ"), ImportToastKind::error));

  // Every overwrite question cancelled: no toast.
  const qsizetype toasts = dialogs.toasts.size();
  runner.answer = QStringList{put(QStringLiteral("one-b.jar"), simpleGame(QStringLiteral("One")))};
  dialogs.answers.push_back(std::nullopt);
  await(importer->importPickedJars(&screen, &runner, platform));
  EXPECT_EQ(dialogs.toasts.size(), toasts);

  // A replacement counts as such.
  runner.answer = QStringList{put(QStringLiteral("one-c.jar"), simpleGame(QStringLiteral("One")))};
  // The choice carries the current entry from the library, since the importer needs its id to
  // replace the game.
  dialogs.answers.push_back(OverwriteChoice{library->entriesWithMidletName(QStringLiteral("One")).first()});
  await(importer->importPickedJars(&screen, &runner, platform));
  EXPECT_EQ(dialogs.toasts.last(), std::pair(QStringLiteral("Đã Ghi Đè 1 Game"), ImportToastKind::success));

  // The screen going away on the way stops the loop without a summary.
  auto* gone = new QObject;
  runner.answer = QStringList{put(QStringLiteral("one-d.jar"), simpleGame(QStringLiteral("One"))),
                              put(QStringLiteral("three.jar"), simpleGame(QStringLiteral("Three")))};
  dialogs.answers.push_back(std::nullopt);
  // Deletes the screen while the question is open, so the hook may run just once here: one-d.jar
  // finds "One" and asks, and the batch ends before three.jar.
  dialogs.onAsk = [&]() { delete gone; };
  const qsizetype before = dialogs.toasts.size();
  await(importer->importPickedJars(gone, &runner, platform));
  EXPECT_EQ(dialogs.toasts.size(), before);
  // A further game would have been added without a question, so its absence shows that the loop
  // stopped.
  EXPECT_TRUE(library->entriesWithMidletName(QStringLiteral("Three")).isEmpty());
}

TEST_F(JarImportTest, PickingFallsBackToThePlatformPicker) {
  ScriptedRunnerPicker runner;
  ScriptedPlatformPicker platform;
  platform.answer = {PickedJarFile{QStringLiteral("p1.jar"), QStringLiteral("/x/p1.jar"), {}, QStringLiteral("/x/p1.jar")},
                     PickedJarFile{QStringLiteral("p2.jar"), QStringLiteral("/x/p2.jar"), {}, QStringLiteral("/x/p2.jar")}};

  // The name is what follows the last slash or backslash, whatever system the test runs on, and
  // c.zip is filtered out by its extension.
  runner.answer = QStringList{QStringLiteral("C:\\Games\\a.JAR"), QStringLiteral("/home/u/b.jar"), QStringLiteral("/home/u/c.zip")};
  QList<PickedJarFile> files = await(pickJarFiles(&runner, platform));
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].name, QStringLiteral("a.JAR"));
  EXPECT_EQ(files[1].name, QStringLiteral("b.jar"));
  EXPECT_EQ(files[1].path, QStringLiteral("/home/u/b.jar"));
  EXPECT_EQ(platform.calls, 0);

  // An empty list is an answer: the user cancelled, and opening a second dialog would ask again.
  runner.answer = QStringList{};  // cancelled in the runner's dialog
  EXPECT_TRUE(await(pickJarFiles(&runner, platform)).isEmpty());
  EXPECT_EQ(platform.calls, 0);

  runner.answer.reset();  // the runner does not offer the method
  EXPECT_EQ(await(pickJarFiles(&runner, platform)).size(), 2);
  // Without a runner the platform picker is used directly. It returns two files although one was
  // asked for, and the first cut keeps one.
  EXPECT_EQ(await(pickJarFiles(nullptr, platform, false)).size(), 1);

  runner.failure = QStringLiteral("channel closed");
  LogCapture log;
  // A failing runner is logged and then treated like one without the method, so the user still
  // gets a dialog.
  EXPECT_EQ(await(pickJarFiles(&runner, platform)).size(), 2);
  EXPECT_TRUE(log.text().contains(QStringLiteral("[app] Chọn file .jar lỗi: channel closed")));
  // Four calls, all for several files: the selection, the cancelled one, the one without the
  // method and the failing one. The call with a null runner left no trace here.
  EXPECT_EQ(runner.calls, (QList<bool>{true, true, true, true}));

  // Picking one to open: the path reaches the emulator home.
  QString opened;
  // A set failure would hide the answer given on the next line.
  runner.failure.reset();
  runner.answer = QStringList{QStringLiteral("/g/one.jar")};
  await(pickAndOpenJar(&screen, &runner, platform, [&](QString path) { opened = path; }));
  EXPECT_EQ(opened, QStringLiteral("/g/one.jar"));
  EXPECT_EQ(runner.calls.last(), false);

  // Bytes of a picked file: delivered, or read through the record.
  const QString file = put(QStringLiteral("r.jar"), QByteArray("content"));
  // Delivered bytes are used as they are; the record has no path at all here.
  EXPECT_EQ(await(readPickedBytes(PickedJarFile{QStringLiteral("r.jar"), {}, QByteArray("given"), {}})), QByteArray("given"));
  EXPECT_EQ(await(readPickedBytes(PickedJarFile{QStringLiteral("r.jar"), {}, {}, file})), QByteArray("content"));
  // A failed read surfaces as FileSystemError, not as the FormatError of a file that is no game.
  EXPECT_THROW(await(readPickerFileBytes(dir.path() + QStringLiteral("/missing"))), FileSystemError);
}

TEST(ImportTexts, SummaryToasts) {
  struct Case {
    int added;
    QStringList errors;
    int replaced;
    std::optional<std::pair<QString, ImportToastKind>> want;
  };
  // Parts with a count of zero are left out and the rest joined with a dot. Errors are counted,
  // but just the first is quoted. Errors beside successes give a warning, errors alone an error,
  // and nothing at all gives no toast.
  const Case cases[] = {
      {0, {}, 0, std::nullopt},
      {3, {}, 0, std::pair(QStringLiteral("Đã Thêm 3 Game"), ImportToastKind::success)},
      {0, {}, 2, std::pair(QStringLiteral("Đã Ghi Đè 2 Game"), ImportToastKind::success)},
      {1, {}, 1, std::pair(QStringLiteral("Đã Thêm 1 Game · Đã Ghi Đè 1 Game"), ImportToastKind::success)},
      {0, {QStringLiteral("a.jar: x"), QStringLiteral("b.jar: y")}, 0, std::pair(QStringLiteral("Lỗi 2 File — a.jar: x"), ImportToastKind::error)},
      {2, {QStringLiteral("c.jar: z")}, 1,
       std::pair(QStringLiteral("Đã Thêm 2 Game · Đã Ghi Đè 1 Game · Lỗi 1 File — c.jar: z"), ImportToastKind::warning)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    EXPECT_EQ(importSummary(c.added, c.errors, c.replaced), c.want);
  }
}

// The overwrite dialog's texts are the dialog's own (tests/app/shell/feedback_test.cpp); the
// library gives the rows' lines.
TEST(ImportTexts, CandidateRows) {
  GameEntry a;
  a.name = QStringLiteral("Snake");
  a.midletName = QStringLiteral(" Snake II ");
  // One and a half times 1048576, which gives the "1.5 MB" of the detail line below.
  a.sizeBytes = 1572864;

  struct Size {
    qint64 bytes;
    const char* want;
  };
  // Sizes up to zero give a dash. Below 1048576 they are rounded to whole KB: 512 / 1024 = 0.5
  // becomes 1, 1535 / 1024 = 1.499 stays 1. 1048575 rounds to "1024 KB" because the unit is chosen
  // from the bytes, before rounding.
  for (const Size& s : {Size{0, "—"}, Size{-5, "—"}, Size{1, "0 KB"}, Size{512, "1 KB"}, Size{1535, "1 KB"},
                        Size{1048575, "1024 KB"}, Size{1048576, "1.0 MB"}, Size{1572864, "1.5 MB"}}) {
    SCOPED_TRACE(s.bytes);
    EXPECT_EQ(sizeText(s.bytes), QString::fromUtf8(s.want));
  }
  const CandidateLines lines = candidateLines(a);
  // Trimmed for display; the entry itself keeps the spaces from its manifest.
  EXPECT_EQ(lines.midletName, QStringLiteral("Snake II"));
  // The entry has no lastPlayedAt, so the second half says that it was not played yet.
  EXPECT_EQ(lines.detail, QStringLiteral("1.5 MB · Chưa Chơi"));
}

}  // namespace
