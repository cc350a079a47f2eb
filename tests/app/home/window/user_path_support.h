// The fixture of the user-path suites: the real program (build/bin/kavrilo) on an X server with a
// window manager, driven by xdotool (X input), its controls found through the screen probe
// (VQX_UI_PROBE), the effects read from prefs.json and library.json, the probe and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <optional>

#include "process_support.h"
#include "test_paths.h"

namespace userpath {

using homeprocess::readAll;
using homeprocess::waitFor;

// One entry of the probe's JSON array: c and n are its "c" and "n" strings, r is built from "x",
// "y", "w" and "h" and serves as screen coordinates for clicks and screenshots.
struct Item {
  QString c, n;
  QRect r;
  QPoint centre() const { return r.center(); }
};

inline QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Neither the exit code nor a timeout is reported: a tool that fails or takes over ten seconds
// gives whatever it printed, often an empty string. Trimming drops the final newline, so that
// window ids from different calls compare equal.
inline QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A test prepares the files under data, calls start(), then polls the probe for a control, clicks
// its centre and polls the probe or the JSON files for the effect. Polling is needed because the
// program runs in other processes and nothing signals the test when it is done.
class UserPathFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (tool("xdotool").isEmpty() || tool("import").isEmpty()) GTEST_SKIP() << "xdotool or ImageMagick missing";
    env = homeprocess::freshEnvironment(dir);
    env.insert(QStringLiteral("VQX_UI_PROBE"), dir.filePath(QStringLiteral("probe")));
    data = homeprocess::dataFolder(dir);
  }
  void TearDown() override {
    // The started processes are stopped first, and only then is the list of remaining windows read
    // from the procs folder.
    for (QProcess* p : started)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    qDeleteAll(started);
    // Windows the program opened by itself (game windows) end with their heartbeat's pid.
    for (const QFileInfo& f : QDir(data + QStringLiteral("/procs")).entryInfoList({QStringLiteral("*.json")}))
      QProcess::execute(QStringLiteral("kill"), {f.baseName()});
  }

  // The fixture keeps ownership of the process, so a test must not delete it. The environment is
  // copied here: variables added to env afterwards reach only later starts. A failed start is an
  // EXPECT, as ASSERT cannot return from a function with a result.
  QProcess* start(const QStringList& args) {
    auto* p = new QProcess();
    started.append(p);
    p->setProcessEnvironment(env);
    p->setProgram(QStringLiteral(KV_RUNNER_PROGRAM));
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start();
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }
  void writePrefs(const QByteArray& json) {
    QDir().mkpath(data);
    QFile f(data + QStringLiteral("/prefs.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
  }
  // Text that does not parse, such as a half-written file, gives an empty object, so a polling
  // caller simply tries again.
  QJsonObject prefs() const { return QJsonDocument::fromJson(readAll(data + QStringLiteral("/prefs.json"))).object(); }
  // The library of one game that plays the jar where it lies.
  void writeLibrary(const QString& id, const QString& jar, const QJsonObject& settings = {}) {
    QDir().mkpath(data + QStringLiteral("/library"));
    QFile f(data + QStringLiteral("/library/library.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QJsonObject game{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Demo")}, {QStringLiteral("jarPath"), jar}};
    // Without settings the key is left out altogether, not written as an empty object.
    if (!settings.isEmpty()) game.insert(QStringLiteral("settings"), settings);
    f.write(QJsonDocument(QJsonArray{game}).toJson());
  }
  // An unknown id and a game without settings both give an empty object, whose missing values
  // equal no wanted value.
  QJsonObject gameSettings(const QString& id) const {
    const QJsonArray games =
        QJsonDocument::fromJson(readAll(data + QStringLiteral("/library/library.json"))).array();
    for (const QJsonValue& g : games)
      if (g.toObject().value(QStringLiteral("id")).toString() == id)
        return g.toObject().value(QStringLiteral("settings")).toObject();
    return {};
  }
  // The window's client size, as the window manager reports it.
  QSize windowSize(qint64 pid) {
    const QString out = runTool(tool("xdotool"), {QStringLiteral("getwindowgeometry"), windowOf(pid)});
    // From "Geometry: 560x440" this keeps "560x440", which splits at the x into 560 and 440.
    // Without that text both parts are empty and the size is 0 x 0.
    const QString size = out.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0);
    return QSize(size.section(u'x', 0, 0).toInt(), size.section(u'x', 1, 1).toInt());
  }

  // The probe of one window process.
  QList<Item> probe(qint64 pid) const {
    QList<Item> items;
    const QJsonArray a =
        QJsonDocument::fromJson(readAll(dir.filePath(QStringLiteral("probe/%1.json").arg(pid)))).array();
    for (const QJsonValue& v : a) {
      const QJsonObject o = v.toObject();
      items.append({o.value(QStringLiteral("c")).toString(), o.value(QStringLiteral("n")).toString(),
                    QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                          o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt())});
    }
    return items;
  }
  // A null n matches any text, while an empty but non-null one matches only an empty text. Entries
  // without area are passed over, since they offer nothing to click; of several matches the first
  // in the file wins.
  std::optional<Item> find(qint64 pid, const QString& c, const QString& n = QString()) const {
    for (const Item& i : probe(pid))
      if (i.c == c && (n.isNull() || i.n == n) && !i.r.isEmpty()) return i;
    return std::nullopt;
  }
  std::optional<Item> waitItem(qint64 pid, const QString& c, const QString& n = QString(), int ms = 40000) const {
    std::optional<Item> found;
    // The assignment inside the condition keeps the item of the last poll, so a timeout leaves
    // nullopt.
    waitFor([&] { return (found = find(pid, c, n)).has_value(); }, ms);
    return found;
  }
  bool shows(qint64 pid, const QString& c) const { return find(pid, c).has_value(); }
  QString focusChain(qint64 pid) const {
    // Read straight from the probe and not through find(), which would drop a focus entry with an
    // empty rectangle.
    for (const Item& i : probe(pid))
      if (i.c == QLatin1String("focus")) return i.n;
    return {};
  }
  // The other window processes that write a probe.
  std::optional<qint64> otherWindow(qint64 mainPid, int ms) const {
    // If several other processes have a probe file, the last one in the folder's order is
    // returned, so the result is definite only while a single other window exists.
    std::optional<qint64> other;
    waitFor([&] {
      for (const QFileInfo& f : QDir(dir.filePath(QStringLiteral("probe"))).entryInfoList({QStringLiteral("*.json")}))
        if (f.baseName().toLongLong() != mainPid) other = f.baseName().toLongLong();
      return other.has_value();
    }, ms);
    return other;
  }

  // Takes screen coordinates; button 3 is the right one. The pause lets the program react, but
  // callers still poll for the effect.
  void click(QPoint at, int button = 1) {
    runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QString::number(button)});
    QThread::msleep(500);
  }
  // The keys go to whichever window has the keyboard, so call focusWindow() first when another may
  // have it. A chord is one name, such as "alt+F4".
  void keys(const QStringList& names) {
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    runTool(tool("xdotool"), args + names);
    QThread::msleep(300);
  }
  // Only the first id is kept when the process has several visible windows; with none the result
  // is empty.
  QString windowOf(qint64 pid) {
    return runTool(tool("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid)})
        .section(QLatin1Char('\n'), 0, 0);
  }
  void focusWindow(qint64 pid) {
    const QString w = windowOf(pid);
    if (!w.isEmpty()) runTool(tool("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), w});
    QThread::msleep(300);
  }
  // A screenshot of the whole screen, saved under the name, and the part r of it.
  QImage shot(const QString& name, const QRect& r = QRect()) {
    homeprocess::shot(QStringLiteral("user-path-") + name);
    // The path must match where the helper saves the name passed above. An image that cannot be
    // loaded is null, and so is any part copied from it.
    const QImage screen(QStringLiteral(KV_HOME_SHOTS "/user-path-") + name + QStringLiteral(".png"));
    return r.isNull() ? screen : screen.copy(r);
  }

  // Deleted with its contents when the fixture is destroyed, which comes after TearDown has
  // stopped the processes.
  QTemporaryDir dir;
  QProcessEnvironment env;
  QString data;
  QList<QProcess*> started;
};

}  // namespace userpath
