// Jar inspection without the core (our own zip reading), through the core's calls (scripted, and
// the real libkavrilo_core.so through a small adapter), the manifest parser and the error texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>

#include "bridge_core_calls.h"
#include "base/coroutine.h"
#include "library/jar_inspection.h"
#include "base/app_errors.h"
#include "library_test_support.h"
#include "app/common/test_files.h"

using namespace libtest;

namespace {

using apptest::u;

// A jar one byte over the limit, sparse: it starts like a zip and takes no room on the disk.
QString oversizedJar(const QTemporaryDir& dir) {
  const QString path = dir.path() + QStringLiteral("/huge.jar");
  QFile f(path);
  // The resize comes after the signature is written, so the file grows from 4 bytes to the limit
  // plus one and the added part reads as zeros. If any step fails the path comes back empty.
  if (!f.open(QIODevice::WriteOnly) || f.write("PK\x03\x04") != 4 || !f.resize(kMaxJarFileBytes + 1)) return {};
  return path;
}

// Gives the text of the FormatError that readJarSummary() throws. A jar that reads well gives "(no
// error)", which matches none of the expected texts, so the comparison fails with a readable
// message. Other exception types are not caught and fail the test on their own.
QString formatErrorOf(const QByteArray& jar) {
  try {
    readJarSummary(jar);
  } catch (const FormatError& e) {
    return e.text();
  }
  return QStringLiteral("(no error)");
}

TEST(Manifest, ParsesMainSectionAttributes) {
  struct Case {
    const char* name;
    const char* text;
    // Kept as a list, not a map, because the order of the attributes is part of the result: "A: 1,
    // B: 2, A: 3" has to give A=3 first and B=2 second.
    std::vector<std::pair<const char*, const char*>> want;
  };
  // A continuation line loses exactly one leading space. In the second case "  goes on" has two,
  // so one stays and the text reads "that goes on"; " wraps" has one, so it joins as "onwraps". A
  // name ends at the first colon, which is why "K : v:w" gives K with the value "v:w".
  const Case cases[] = {
      {"CR LF lines, values trimmed", "Manifest-Version: 1.0\r\nMIDlet-Name:   Snake  \r\n",
       {{"Manifest-Version", "1.0"}, {"MIDlet-Name", "Snake"}}},
      {"continuation joined without its space",
       "MIDlet-Description: a very long text that\r\n  goes on\r\n wraps\r\nMIDlet-Name: X\r\n",
       {{"MIDlet-Description", "a very long text that goes onwraps"}, {"MIDlet-Name", "X"}}},
      {"per-entry sections ignored", "MIDlet-Name: A\n\nName: a/B.class\nMIDlet-Name: B\n", {{"MIDlet-Name", "A"}}},
      {"leading empty lines skipped", "\n\r\nMIDlet-Name: A\n", {{"MIDlet-Name", "A"}}},
      {"a repeated name replaces in place", "A: 1\nB: 2\nA: 3\n", {{"A", "3"}, {"B", "2"}}},
      {"names of another case stay apart", "midlet-1: x\nMIDlet-1: y\n", {{"midlet-1", "x"}, {"MIDlet-1", "y"}}},
      {"lines without a usable colon ignored", "garbage\n:novalue\nK : v:w\n", {{"K", "v:w"}}},
      {"continuation before any attribute starts none", " X: y\n", {{"X", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManifestAttributes want;
    for (auto [k, v] : c.want) want.append({QString::fromUtf8(k), QString::fromUtf8(v)});
    EXPECT_EQ(parseManifest(QString::fromUtf8(c.text)), want);
  }
}

TEST(FallbackInspection, ReadsManifestFieldsAndIcons) {
  const QByteArray png = pngBytes(300);
  const QByteArray jpeg = jpegBytes(300);
  struct Case {
    const char* name;
    QByteArray jar;
    JarDetails want;
  };
  // Every case made with the jar() lambda below shares these lines, which is where the expected V,
  // 2.1, MIDP-2.0 and CLDC-1.0 come from. Only the last case builds its jar without them, to see
  // the four fields come back empty.
  const QString header = QStringLiteral("MIDlet-Vendor: V\r\nMIDlet-Version: 2.1\r\nMicroEdition-Profile: MIDP-2.0\r\n"
                                        "MicroEdition-Configuration: CLDC-1.0\r\n");
  // The builder comes by value with the icon entry already added, and a case without one gets a
  // jar holding the manifest alone. The extra line end closes the main section with an empty line.
  auto jar = [&](const QString& manifest, JarBuilder b = {}) {
    b.manifest(header + manifest + QStringLiteral("\r\n"));
    return b.build();
  };
  // A MIDlet-n value is split at its commas into name, icon and class, so "A,,M" names a MIDlet
  // without an icon. The search for an icon goes on from MIDlet-1 to MIDlet-2 but stops at the
  // first missing number, so c.png of MIDlet-3 is not taken. An icon that is missing, too large or
  // of another format leaves the icon unset and the other fields intact; it is no error.
  const Case cases[] = {
      {"name and PNG icon of MIDlet-Icon",
       jar(QStringLiteral("MIDlet-Name: Suite\r\nMIDlet-1: Game, /icons/i.png, a.Main\r\nMIDlet-Icon: /icons/i.png\r\n"),
           JarBuilder().add("icons/i.png", png)),
       {QStringLiteral("Suite"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), png}},
      {"first MIDlet's name and icon, lower-case attribute, JPEG",
       jar(QStringLiteral("midlet-1: Game One, /i.jpg, a.Main\r\n"), JarBuilder().add("i.jpg", jpeg, false)),
       {QStringLiteral("Game One"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), jpeg}},
      {"icon entry found ignoring letter case",
       jar(QStringLiteral("MIDlet-1: G, /Icon.PNG, M\r\n"), JarBuilder().add("icon.png", png)),
       {QStringLiteral("G"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), png}},
      {"an icon of MIDlet-2 when the first has none",
       jar(QStringLiteral("MIDlet-1: A,,M\r\nMIDlet-2: B, b.png, N\r\n"), JarBuilder().add("b.png", png)),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), png}},
      {"MIDlet-3 without MIDlet-2 does not count",
       jar(QStringLiteral("MIDlet-1: A,,M\r\nMIDlet-3: C, c.png, N\r\n"), JarBuilder().add("c.png", png)),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"GIF icon gives none",
       jar(QStringLiteral("MIDlet-1: A, a.gif, M\r\n"), JarBuilder().add("a.gif", QByteArray("GIF89a") + QByteArray(100, 'x'))),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"600 KB icon gives none",
       jar(QStringLiteral("MIDlet-1: A, a.png, M\r\n"), JarBuilder().add("a.png", pngBytes(600 * 1024))),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"600 KB icon whose headers claim 100 bytes gives none",
       jar(QStringLiteral("MIDlet-1: A, a.png, M\r\n"), JarBuilder().add("a.png", pngBytes(600 * 1024), true, 100)),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"missing icon entry gives none",
       jar(QStringLiteral("MIDlet-1: A, nope.png, M\r\n")),
       {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("2.1"), QStringLiteral("MIDP-2.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"empty fields when the manifest lacks them",
       JarBuilder().manifest(QStringLiteral("MIDlet-1: Only\r\n")).build(),
       {QStringLiteral("Only"), QString(), QString(), QString(), QString(), std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole record is compared, icon bytes included, so a wrong icon fails a case even when
    // its texts are right.
    EXPECT_EQ(readJarSummary(c.jar), c.want);
  }
}

TEST(FallbackInspection, JarsThatAreNoGamesGiveTheirTexts) {
  struct Case {
    const char* name;
    QByteArray jar;
    const char16_t* want;
  };
  QByteArray truncated = simpleGame(QStringLiteral("X"));
  // A zip closes with an end record of at least 22 bytes, from which a reader finds the directory.
  // Cutting 10 bytes leaves that record incomplete although the entries before it are untouched.
  truncated.chop(10);
  // The damaged manifest is added uncompressed so that replace() can find "MIDlet-1" in the built
  // jar. Eight bytes are exchanged for eight, which keeps all sizes and offsets right and leaves
  // the checksum as the one thing that disagrees. In the last two cases the manifest is readable,
  // yet neither a MIDlet-2 alone nor a MIDlet-1 of blanks makes the jar a game.
  const Case cases[] = {
      {"plain text", QByteArray("this is a text file, not a jar\n"), kNotZipText},
      {"empty", QByteArray(), kNotZipText},
      {"cut-off directory", truncated, kNotZipText},
      {"no manifest", JarBuilder().add("a.class", QByteArray(10, 'x')).build(), kNoManifestText},
      // The data no longer matches the CRC-32 the directory records: the entry reads as absent.
      {"manifest whose data was damaged",
       JarBuilder().add("META-INF/MANIFEST.MF", QByteArray("MIDlet-1: A,,M"), false).build().replace("MIDlet-1", "\xff\xff\xff\xff\xff\xff\xff\xff"),
       kNoManifestText},
      {"no MIDlet-1", JarBuilder().manifest(QStringLiteral("MIDlet-Name: A\r\nMIDlet-2: B,,M\r\n")).build(), kNoMidletText},
      {"empty MIDlet-1", JarBuilder().manifest(QStringLiteral("MIDlet-1:   \r\n")).build(), kNoMidletText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatErrorOf(c.jar), u(c.want));
  }
}

TEST(FallbackInspection, ManifestIsReadFromTheBytesInflatedNotTheSizeClaimed) {
  // A manifest whose headers claim a few bytes and whose data inflates to 3 MiB: only its head
  // is read, and the attributes at its start are found.
  QByteArray manifest = QByteArray("MIDlet-1: Big,,M\r\nMIDlet-Name: Big\r\nX-Filler: ") + QByteArray(3 << 20, 'a') + "\r\n";
  // The claimed size of 10 covers just "MIDlet-1: ", without its value. A reader that stopped
  // there would see an empty MIDlet-1 and report that there is no MIDlet.
  const QByteArray jar = JarBuilder().add("META-INF/MANIFEST.MF", manifest, true, 10).build();
  EXPECT_EQ(readJarSummary(jar).name, QStringLiteral("Big"));
}

TEST(FallbackInspection, RandomDamageNeverCrashes) {
  const QByteArray good = gameJar({QStringLiteral("MIDlet-1: A, i.png, M"), QStringLiteral("MIDlet-Name: A")},
                                  JarBuilder().add("i.png", pngBytes(2000)));
  // The fixed seed repeats the same damage on each run, so a round that fails can be reproduced.
  QRandomGenerator random(42);
  int inspected = 0;
  for (int round = 0; round < 800; ++round) {
    // The copy shares its bytes with good until the first write to it, which detaches it; each
    // round therefore starts from the undamaged jar.
    QByteArray jar = good;
    // One to eight writes per round. Two may hit the same place, or write the value already there,
    // so a round can leave the jar unchanged.
    const int flips = 1 + int(random.bounded(8));
    for (int i = 0; i < flips; ++i) jar[qsizetype(random.bounded(int(jar.size())))] = char(random.bounded(256));
    // About one round in four also loses its tail. The new length is below the old one and may be
    // 0, so the empty jar is within range too.
    if (random.bounded(4) == 0) jar.truncate(qsizetype(random.bounded(int(jar.size()))));
    try {
      // Both outcomes are accepted, a summary or a FormatError. Any other exception leaves the
      // loop and fails the test.
      readJarSummary(jar);
      ++inspected;
    } catch (const FormatError&) {
    }
  }
  // Without this check the test would pass even if each round were refused early and the code
  // behind the first checks never ran.
  EXPECT_GT(inspected, 0);
}

TEST(FallbackInspection, InspectsFilesBytesAndRefusesNeither) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/g.jar");
  writeFile(file, simpleGame(QStringLiteral("FromFile")));
  FallbackJarInspector inspector;
  EXPECT_EQ(await(inspector.inspectJar(file, std::nullopt)).name, QStringLiteral("FromFile"));
  // The bytes win over the path.
  EXPECT_EQ(await(inspector.inspectJar(file, simpleGame(QStringLiteral("FromBytes")))).name, QStringLiteral("FromBytes"));
  // A file that can't be opened comes out of this inspector as a FileSystemError, not as a
  // FormatError; readJarName() is what turns it into one for the user.
  EXPECT_THROW(await(inspector.inspectJar(dir.path() + QStringLiteral("/missing.jar"), std::nullopt)), FileSystemError);
  try {
    await(inspector.inspectJar(std::nullopt, std::nullopt));
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Cần Đường Dẫn Hoặc Nội Dung File"));
  }
}

// One jar of the shared folder and the record expected from it. The fallback and the real core are
// both held to this one table, so they have to agree field by field.
struct SharedGame {
  const char* file;
  JarDetails want;
};

std::vector<SharedGame> sharedGames() {
  return {
      {"Stars.jar", {QStringLiteral("Stars"), QStringLiteral("dequeued.cc"), QStringLiteral("0.1"), QStringLiteral("MIDP-2.0"),
                     QStringLiteral("CLDC-1.1"), std::nullopt}},
      {"Sokoban-preverified.jar", {QStringLiteral("Sokoban"), QStringLiteral("Vendor"), QStringLiteral("1.0"),
                                   QStringLiteral("MIDP-1.0"), QStringLiteral("CLDC-1.0"), std::nullopt}},
      {"OpenTTY-1.0.jar", {QStringLiteral("OpenTTY"), QStringLiteral("Mr Lima"), QStringLiteral("1.0"), QStringLiteral("MIDP-2.0"),
                           QStringLiteral("CLDC-1.0"), std::nullopt}},
  };
}

TEST(FallbackInspection, RealGamesOfTheSharedFolder) {
  // Stars.jar stands for the whole folder: without it the test is skipped, while a folder that has
  // it but lacks another of the jars makes the test fail.
  if (sharedGame("Stars.jar").isEmpty()) GTEST_SKIP() << "the shared games folder is missing";
  FallbackJarInspector inspector;
  for (const SharedGame& g : sharedGames()) {
    SCOPED_TRACE(g.file);
    EXPECT_EQ(await(inspector.inspectJar(sharedGame(g.file), std::nullopt)), g.want);
  }
  try {
    await(inspector.inspectJar(sharedGame("Sokoban-classes-no-midlet-entry.jar"), std::nullopt));
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.text(), u(kNoMidletText));
  }
}

// The core's calls, answered from a script.
class ScriptedCoreCalls final : public CoreJarCalls {
 public:
  // While this is set each call succeeds with it, whatever failure holds, so a test has to reset
  // it before it can script an error.
  std::optional<CoreJarSummary> answer;
  QString failure;
  // The calls in the order they came, as "file <path>" or "bytes <size>", which shows which of the
  // two entry points the inspector chose.
  QStringList calls;
  QFuture<CoreJarSummary> inspectJarFile(QString path) override {
    calls.append(QStringLiteral("file ") + path);
    return reply();
  }
  QFuture<CoreJarSummary> inspectJarBytes(QByteArray bytes) override {
    calls.append(QStringLiteral("bytes ") + QString::number(bytes.size()));
    return reply();
  }

 private:
  QFuture<CoreJarSummary> reply() {
    if (answer) return readyFuture(*answer);
    return failedFuture<CoreJarSummary>(AppError(failure));
  }
};

TEST(NativeInspection, TakesTheCoreRecordAndTurnsFailuresIntoUserTexts) {
  ScriptedCoreCalls calls;
  NativeJarInspector inspector(calls);
  // The core's record also carries a list, here m1 and m2, that JarDetails has no field for; the
  // expected value below goes straight from the configuration to the icon.
  calls.answer = CoreJarSummary{QStringLiteral("N"), QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("P"),
                                QStringLiteral("C"), {QStringLiteral("m1"), QStringLiteral("m2")}, pngBytes()};
  // With both a path and bytes given, this inspector uses the path, the reverse of
  // FallbackJarInspector, where the bytes win. Code that must behave the same with either has to
  // pass just one of them.
  EXPECT_EQ(await(inspector.inspectJar(QStringLiteral("/g.jar"), QByteArray("xyz"))),
            (JarDetails{QStringLiteral("N"), QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("C"), pngBytes()}));
  EXPECT_EQ(await(inspector.inspectJar(std::nullopt, QByteArray("xyz"))).name, QStringLiteral("N"));
  EXPECT_EQ(calls.calls, (QStringList{QStringLiteral("file /g.jar"), QStringLiteral("bytes 3")}));  // the path wins

  // From here on reply() takes its other branch and fails with the text in failure.
  calls.answer.reset();
  struct Case {
    const char* core;
    const char16_t* want;
  };
  // The core's messages are told apart by the words in them, and one message can hold several. The
  // third has "zip", "MANIFEST" and "MIDlet-1" and must still give the MIDlet text, so MIDlet-1
  // has to be looked for before MANIFEST, and MANIFEST before zip. A message with none of the
  // known words gives the general unreadable text.
  const Case cases[] = {
      {"jar is not a zip archive: bad end record", kNotZipText},
      {"jar has no META-INF/MANIFEST.MF", kNoManifestText},
      {"manifest has no MIDlet-1 (zip ok, MANIFEST ok)", kNoMidletText},
      {"No such file or directory", kUnreadableJarText},
      {"file is larger than 268435456 bytes", kTooLargeJarText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.core);
    calls.failure = QString::fromUtf8(c.core);
    try {
      await(inspector.inspectJar(QStringLiteral("/g.jar"), std::nullopt));
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), u(c.want));
    }
  }
}

TEST(ErrorTexts, AJarOverTheLimitIsToldItsSizeWithoutBeingRead) {
  QTemporaryDir dir;
  FallbackJarInspector inspector;
  try {
    await(inspector.inspectJar(oversizedJar(dir), std::nullopt));
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.text(), u(kTooLargeJarText));
  }
  // The core reports the same limit in its own words, and both ways must end in one text for the
  // user.
  EXPECT_EQ(jarErrorText(QStringLiteral("file is larger than 268435456 bytes")), u(kTooLargeJarText));
  // A text already made for the user passes through unchanged, so an error converted twice keeps
  // its meaning instead of falling back to the unreadable text.
  EXPECT_EQ(jarErrorText(u(kTooLargeJarText)), u(kTooLargeJarText));
}

TEST(ErrorTexts, JarAndFileErrorTexts) {
  EXPECT_EQ(jarErrorText(QStringLiteral("MANIFEST lacks MIDlet-1")), u(kNoMidletText));
  EXPECT_EQ(jarErrorText(QStringLiteral("zip without MANIFEST")), u(kNoManifestText));
  EXPECT_EQ(jarErrorText(QStringLiteral("not a Zip")), u(kUnreadableJarText));  // letter case as written
  // Has to exist before the calls below, since the last check looks for what they log.
  LogCapture log;
  EXPECT_EQ(fileErrorText(FileSystemError(QStringLiteral("write"), QStringLiteral("/x"), ENOSPC)), u(kDiskFullText));
  // A used-up quota counts as a full disk, because the user's remedy is the same: make room.
  EXPECT_EQ(fileErrorText(FileSystemError(QStringLiteral("write"), QStringLiteral("/x"), EDQUOT)), u(kDiskFullText));
  EXPECT_EQ(fileErrorText(FileSystemError(QStringLiteral("open"), QStringLiteral("/x"), EACCES)), u(kFileErrorText));
  // Exceptions that carry no file error code are accepted as well and get the general text.
  EXPECT_EQ(fileErrorText(std::runtime_error("odd")), u(kFileErrorText));
  // The operation "write" on /x occurs just in the two disk-full calls, so this also shows that
  // such errors are logged with their operation and path, which the text for the user leaves out.
  EXPECT_TRUE(log.text().contains(QStringLiteral("[app] Lỗi file game: write /x: ")));
}

TEST(ErrorTexts, ReadJarNameTrimsAndTurnsFileErrorsIntoFormatErrors) {
  QTemporaryDir dir;
  FallbackJarInspector inspector;
  const QString file = dir.path() + QStringLiteral("/g.jar");
  writeFile(file, gameJar({QStringLiteral("MIDlet-Name:  Spaced  "), QStringLiteral("MIDlet-1: x,,M")}));
  EXPECT_EQ(await(readJarName(std::nullopt, inspector, file)), QStringLiteral("Spaced"));
  // With a path the bytes are not passed on.
  EXPECT_EQ(await(readJarName(simpleGame(QStringLiteral("Other")), inspector, file)), QStringLiteral("Spaced"));
  // Without a path the bytes are used, so the name now comes from the other jar.
  EXPECT_EQ(await(readJarName(simpleGame(QStringLiteral("Other")), inspector, std::nullopt)), QStringLiteral("Other"));
  LogCapture log;
  try {
    await(readJarName(std::nullopt, inspector, dir.path() + QStringLiteral("/none.jar")));
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.text(), u(kFileErrorText));
  }
}

TEST(NativeInspection, RealCoreInspectsTheSharedGamesLikeTheFallback) {
  if (sharedGame("Stars.jar").isEmpty()) GTEST_SKIP() << "the shared games folder is missing";
  // Holds the oversized jar of the last case and deletes it when it is destroyed, so it has to
  // live until the loop over the cases is done.
  QTemporaryDir dir;
  BridgeCoreCalls calls;
  NativeJarInspector inspector(calls);
  for (const SharedGame& g : sharedGames()) {
    SCOPED_TRACE(g.file);
    EXPECT_EQ(await(inspector.inspectJar(sharedGame(g.file), std::nullopt)), g.want);
    QFile f(sharedGame(g.file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The same jar handed over as bytes goes through the core's other entry point; the name is
    // enough to show that it was read.
    EXPECT_EQ(await(inspector.inspectJar(std::nullopt, f.readAll())).name, g.want.name);
  }
  struct Case {
    const char* name;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    const char16_t* want;
  };
  // The failures now come from the core itself, which checks that its real messages still hold the
  // words the conversion looks for. A missing file gives a FormatError with the unreadable text
  // here, where the fallback throws a FileSystemError.
  const Case cases[] = {
      {"no MIDlet entry", sharedGame("Sokoban-classes-no-midlet-entry.jar"), std::nullopt, kNoMidletText},
      {"text named .jar", std::nullopt, QByteArray("just text\n"), kNotZipText},
      {"no manifest", std::nullopt, JarBuilder().add("a.class", QByteArray(8, 'x')).build(), kNoManifestText},
      {"missing file", QStringLiteral("/nonexistent/x.jar"), std::nullopt, kUnreadableJarText},
      {"over 256 MB", oversizedJar(dir), std::nullopt, kTooLargeJarText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      await(inspector.inspectJar(c.path, c.bytes));
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.text(), u(c.want));
    }
  }
}

}  // namespace
