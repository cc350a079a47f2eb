// The runner's command line: process mode, window geometry and application id for every
// option, bad sizes and positions, and the one file-argument rule shared with the application.
#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "command_line.h"
#include "runner_main.h"
#include "startup/channel/file_argument.h"

namespace {

// pid 13: k = 13 & 7 = 5, cascade origin (80 + 180, 60 + 150) = (260, 210).
constexpr qint64 kPid = 13;
// Where a window opens when --window has an id or --emulator is in effect, unless --pos moves it.
const QPoint kCascade(260, 210);
const QPoint kDefaultOrigin(40, 40);
const QSize kDefaultSize(550, 450);

// Decodes as UTF-8, so the Vietnamese titles and file names arrive as the same text the
// expectations use.
QStringList Args(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* s : items) list.append(QString::fromUtf8(s));
  return list;
}

TEST(RunnerCommandLine, ModeGeometryAndAppIdFollowTheOptions) {
  struct Case {
    const char* name;
    QStringList args;
    ProcessMode mode;
    const char* title;
    QPoint origin;
    QSize size;
    const char* appId;
  };
  // --window takes the next argument as its id and cleans it for the application id: "Trò_chơi-9"
  // loses ò, _, ơ and -, leaving "Trchi9". As the last argument it has no value, so there is
  // neither an id nor a cascade. Arguments are looked at one by one, so the "--size" taken as a
  // title still works as an option afterwards. A bad position leaves the default origin untouched.
  const std::array cases = {
      Case{"no arguments", {}, ProcessMode::MainWindow, "Kavrilo", kDefaultOrigin, kDefaultSize, "Kavrilo.Main"},
      Case{"game window",
           Args({"--window", "abc-12", "--title", "T", "--size", "400x700"}),
           ProcessMode::GameWindow, "T", kCascade, QSize(400, 700), "Kavrilo.Window.abc12"},
      Case{"game id keeps only ASCII letters and digits", Args({"--window", "Trò_chơi-9"}),
           ProcessMode::GameWindow, "Kavrilo", kCascade, kDefaultSize, "Kavrilo.Window.Trchi9"},
      Case{"--window last: game window at the default place, no id", Args({"--title", "X", "--window"}),
           ProcessMode::GameWindow, "X", kDefaultOrigin, kDefaultSize, ""},
      Case{"--emulator overrides --title and --pos, not --size",
           Args({"--title", "T", "--pos", "5,6", "--size", "300x200", "--emulator"}),
           ProcessMode::EmulatorWindow, "Zir Uvi Zev", kCascade, QSize(300, 200), "Kavrilo.Emulator"},
      Case{"--emulator with --window is a game window", Args({"--emulator", "--window", "g1"}),
           ProcessMode::GameWindow, "Kavrilo", kCascade, kDefaultSize, "Kavrilo.Window.g1"},
      Case{"--pos", Args({"--pos", "-10,25"}), ProcessMode::MainWindow, "Kavrilo", QPoint(-10, 25), kDefaultSize, "Kavrilo.Main"},
      Case{"--pos with blanks and trailing text", Args({"--pos", " 7, 8px"}), ProcessMode::MainWindow, "Kavrilo",
           QPoint(7, 8), kDefaultSize, "Kavrilo.Main"},
      Case{"--pos malformed", Args({"--pos", "7;8"}), ProcessMode::MainWindow, "Kavrilo", kDefaultOrigin, kDefaultSize, "Kavrilo.Main"},
      Case{"--pos out of range", Args({"--pos", "99999999999,1"}), ProcessMode::MainWindow, "Kavrilo", kDefaultOrigin,
           kDefaultSize, "Kavrilo.Main"},
      Case{"--pos after --window overrides the cascade", Args({"--window", "g", "--pos", "1,2"}), ProcessMode::GameWindow,
           "Kavrilo", QPoint(1, 2), kDefaultSize, "Kavrilo.Window.g"},
      Case{"later option wins", Args({"--size", "300x300", "--size", "400x401"}), ProcessMode::MainWindow, "Kavrilo",
           kDefaultOrigin, QSize(400, 401), "Kavrilo.Main"},
      Case{"size 120x4000 is taken", Args({"--size", "120x4000"}), ProcessMode::MainWindow, "Kavrilo", kDefaultOrigin,
           QSize(120, 4000), "Kavrilo.Main"},
      Case{"size with trailing text", Args({"--size", "640x480,junk"}), ProcessMode::MainWindow, "Kavrilo",
           kDefaultOrigin, QSize(640, 480), "Kavrilo.Main"},
      Case{"value examined again as an option", Args({"--title", "--size", "300x300"}), ProcessMode::MainWindow,
           "--size", kDefaultOrigin, QSize(300, 300), "Kavrilo.Main"},
      Case{"option last has no value", Args({"--size"}), ProcessMode::MainWindow, "Kavrilo", kDefaultOrigin,
           kDefaultSize, "Kavrilo.Main"},
      Case{"non-ASCII title", Args({"--title", "Rắn Săn Mồi"}), ProcessMode::MainWindow, "Rắn Săn Mồi", kDefaultOrigin,
           kDefaultSize, "Kavrilo.Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process id is passed in, so the cascade place is the same on each run.
    const RunnerCommandLine got = ParseRunnerCommandLine(c.args, kPid);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.title, QString::fromUtf8(c.title));
    EXPECT_EQ(got.origin, c.origin);
    EXPECT_EQ(got.clientSize, c.size);
    EXPECT_EQ(got.appId, QString::fromUtf8(c.appId));
  }
}

TEST(RunnerCommandLine, BadSizesLeaveTheDefault) {
  // One bad side drops the whole size. 119 and 4001 lie just outside the limits, while 120x4000 is
  // taken above. 4294967696 is 2^32 + 400, which would pass as 400 if it were cut to 32 bits. The
  // capital X is not accepted as a separator.
  for (const char* v : {"119x500", "4001x500", "500", "500x", "x500", "-500x500", "500X500", "", "4294967696x500",
                        "500x119", "abcx500"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(ParseRunnerCommandLine(Args({"--size", v}), kPid).clientSize, kDefaultSize);
  }
  // A plus sign and blanks before a number are allowed, unlike a minus sign, which gives a side
  // below the limit.
  EXPECT_EQ(ParseSizeValue(QStringLiteral("+400x 300")), QSize(400, 300));
}

TEST(RunnerCommandLine, FileArgumentWhicheverComesFirst) {
  struct Case {
    QStringList args;
    const char* file;
  };
  // The first match from the left wins, be it a bare name ending in .jar in any case or the value
  // of --open. That value needs no .jar ending, but an empty one is passed over and the search
  // goes on to x.jar. The ending alone is no file name, so ".jar" gives nothing.
  const std::array cases = {
      Case{Args({"a.jar", "--open", "b.jar"}), "a.jar"},
      Case{Args({"--open", "b.jar", "a.jar"}), "b.jar"},
      Case{Args({"C:\\Games\\A.JAR"}), "C:\\Games\\A.JAR"},
      Case{Args({"--open", "notes.txt"}), "notes.txt"},
      Case{Args({"--open"}), ""},
      Case{Args({"--open", "", "x.jar"}), "x.jar"},
      Case{Args({".jar"}), ""},
      Case{Args({"x.jar"}), "x.jar"},
      Case{Args({"ô.Jar"}), "ô.Jar"},
      Case{Args({"game.zip", "--title", "T"}), ""},
      Case{Args({"--window", "id", "--title", "Name"}), ""},
      Case{Args({"--emulator", "/tmp/trò chơi.jar"}), "/tmp/trò chơi.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(findFileArgument(c.args), QString::fromUtf8(c.file));
    // The parser must give the same answer as the shared function, or the two programs would
    // disagree on which file to open.
    EXPECT_EQ(ParseRunnerCommandLine(c.args, kPid).fileArgument, QString::fromUtf8(c.file));
  }
}

TEST(RunnerCommandLine, UnknownOptionsAreFoundButValuesAreNot) {
  struct Case {
    QStringList args;
    const char* unknown;  // nullptr: none
  };
  // Unlike the parser, this search skips the value of a known option: in "--title --weird
  // --fullscreen" the title is --weird, so --fullscreen is reported. For the same reason "-5,-5"
  // after --pos and the second --open are no options. A lone dash is ignored, and "-game.jar"
  // counts as a file despite its dash.
  const std::array cases = {
      Case{Args({"--help"}), "--help"},
      Case{Args({"a.jar", "-x"}), "-x"},
      Case{Args({"--title", "--weird", "--fullscreen"}), "--fullscreen"},
      Case{Args({"--pos", "-5,-5", "--emulator"}), nullptr},
      Case{Args({"--title", "-t"}), nullptr},
      Case{Args({"-", "-game.jar"}), nullptr},
      Case{Args({"--window"}), nullptr},
      Case{Args({"--open", "--open"}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const auto got = FindUnknownOption(c.args);
    if (c.unknown) {
      // Stops here if nothing was found, since the next line dereferences the result.
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, QString::fromUtf8(c.unknown));
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST(RunnerCommandLine, CascadeOriginCyclesOverEightPlaces) {
  // Only the lowest three bits of the number count, with steps of 36 and 30: 8 gives place 0
  // again, and 9 gives place 1 at (80 + 36, 60 + 30).
  EXPECT_EQ(CascadeOrigin(8), QPoint(80, 60));
  EXPECT_EQ(CascadeOrigin(7), QPoint(80 + 36 * 7, 60 + 30 * 7));
  EXPECT_EQ(CascadeOrigin(9), QPoint(116, 90));
}

}  // namespace

TEST(RunnerHandOver, AHandedPathGetsTheCommandLineRuleAndNoNul) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString game = dir.filePath(QStringLiteral("game.jar"));
  const QString other = dir.filePath(QStringLiteral("other.jar"));
  for (const QString& path : {game, other}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The zip signature followed by plain text is enough to be accepted, so the file is judged by
    // its beginning. Leaving the loop body closes it, so the bytes are on disk before they are
    // read back.
    f.write(QByteArray("PK\x03\x04 rest of a zip"));
  }
  // The folder and the text file both end in .jar, so neither can be refused for its name alone.
  QDir().mkpath(dir.filePath(QStringLiteral("folder.jar")));
  QFile text(dir.filePath(QStringLiteral("notes.jar")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a zip");
  // Closing writes the buffered text out; otherwise the check might meet an empty file.
  text.close();

  // The plain path must pass first, or the refusals below would prove nothing about what was
  // changed in it.
  EXPECT_EQ(HandedOverPath(game.toUtf8()), game);
  const struct {
    const char* what;
    QByteArray payload;
  } refused[] = {
      {"NUL inside, naming another file after it", game.toUtf8() + QByteArray(1, '\0') + other.toUtf8()},
      {"NUL at the end", game.toUtf8() + QByteArray(1, '\0')},
      {"broken UTF-8", dir.path().toUtf8() + "/\xff\xfe.jar"},
      {"relative", QByteArray("game.jar")},
      {"empty", QByteArray()},
      {"missing", dir.filePath(QStringLiteral("none.jar")).toUtf8()},
      {"a folder", dir.filePath(QStringLiteral("folder.jar")).toUtf8()},
      {"no zip inside", dir.filePath(QStringLiteral("notes.jar")).toUtf8()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HandedOverPath(c.payload), std::nullopt);
  }
}
