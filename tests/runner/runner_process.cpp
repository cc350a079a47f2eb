/*
 * Drives the outside programs that the process tests need. A TestDisplay starts Xvfb, learns the
 * display's number through a pipe and then starts openbox on it; Run passes that number as DISPLAY
 * to the tools. A RunnerProcess starts one runner, writes command lines to it and gathers its
 * output into m_lines, from which WaitLine takes matching lines. Call, State and SawLine rest on
 * WaitLine, and it on Pump, so output is read only while a method of the object runs. Start has to
 * come before them.
 */
#include "runner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

extern char** environ;

namespace {

// Starts `program` with this process's environment plus `env` and returns its process id, or -1
// when it is not found or cannot be spawned. Descriptors without close-on-exec stay open in the
// child, which is how Xvfb gets its end of the pipe.
pid_t Spawn(const QString& program, const QStringList& args, const QMap<QString, QString>& env) {
  QList<QByteArray> storage;
  storage.append(QFile::encodeName(program));
  for (const QString& a : args) storage.append(a.toUtf8());
  std::vector<char*> argv;
  // The pointers lead into the byte arrays of `storage`, so that list must be complete before they
  // are taken and must outlive the spawn.
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  QList<QByteArray> envStorage;
  for (const QString& kv : e.toStringList()) envStorage.append(kv.toUtf8());
  std::vector<char*> envp;
  for (QByteArray& s : envStorage) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return -1;
  const QByteArray native = QFile::encodeName(path);
  if (posix_spawn(&pid, native.constData(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Asks the process to end, polls for up to 100 x 20 ms = 2 s, then kills it. Waiting reaps the
// child, and the -1 left in `pid` makes a second call do nothing.
void Stop(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    QThread::msleep(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

QString RunnerLayoutProgram(const QString& layout) {
  return QStringLiteral(KV_RUNNER_LAYOUTS "/") + layout + QStringLiteral("/kavrilo");
}

TestDisplay& TestDisplay::Shared() {
  static TestDisplay display;
  return display;
}

TestDisplay::TestDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The write end goes to Xvfb, which writes its display number into it once it is ready.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  m_xvfb = Spawn(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                 {});
  // With this copy closed, Xvfb holds the last write end, so its early death ends the read with 0
  // bytes instead of leaving the loop to its deadline.
  close(fds[1]);
  QByteArray number;
  pollfd p{fds[0], POLLIN, 0};
  const QDeadlineTimer deadline(15000);
  // The number can arrive in pieces; only the line feed shows that it is whole.
  while (!deadline.hasExpired() && !number.contains('\n')) {
    if (poll(&p, 1, int(deadline.remainingTime())) <= 0) break;
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, qsizetype(n));
  }
  close(fds[0]);
  if (!number.contains('\n')) {
    Stop(m_xvfb);
    return;
  }
  m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  m_wm = Spawn(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, {{QStringLiteral("DISPLAY"), m_name}});
  if (m_wm > 0) {
    // The window manager is ready once it has announced itself on the root window.
    const QDeadlineTimer wmDeadline(10000);
    while (!wmDeadline.hasExpired()) {
      if (Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains(QLatin1String("window id")))
        break;
      QThread::msleep(50);
    }
  }
}

TestDisplay::~TestDisplay() {
  // The window manager is a client of Xvfb, so it goes first.
  Stop(m_wm);
  Stop(m_xvfb);
}

QString TestDisplay::Run(const QString& program, const QStringList& args, int* status) const {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("DISPLAY"), m_name);
  p.setProcessEnvironment(e);
  p.start(program, args);
  p.waitForFinished(20000);
  if (status) *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool TestDisplay::Screenshot(const QString& path) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  int status = -1;
  Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &status);
  return status == 0 && QFileInfo::exists(path);
}

QString TestDisplay::WaitForWindow(const QString& nameRegex, int ms) const {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    const QString out = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--name"), nameRegex});
    const QString first = out.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!first.isEmpty()) return first;
    QThread::msleep(50);
  }
  return QString();
}

RunnerProcess::RunnerProcess(QString layout) : m_layout(std::move(layout)) {}

RunnerProcess::~RunnerProcess() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

QString RunnerProcess::Program() const { return RunnerLayoutProgram(m_layout); }

void RunnerProcess::Start(const QStringList& args, const QMap<QString, QString>& env, const QString& platform,
                          const QString& workingFolder) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  if (platform.isEmpty()) {
    e.insert(QStringLiteral("DISPLAY"), TestDisplay::Shared().Name());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  } else {
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  }
  for (auto it = env.begin(); it != env.end(); ++it) {
    // An empty value unsets the variable, except VQX_TIMING, which is passed on empty. Coming
    // last, `env` also beats the display and platform set above.
    if (it.value().isEmpty() && it.key() != QLatin1String("VQX_TIMING")) e.remove(it.key());
    else e.insert(it.key(), it.value());
  }
  m_process.setProcessEnvironment(e);
  if (!workingFolder.isEmpty()) m_process.setWorkingDirectory(workingFolder);
  m_process.start(Program(), args);
  m_process.waitForStarted(10000);
}

// Waits up to `ms` for output, then splits what came into lines. "ab\ncd" adds "ab" to m_lines and
// keeps "cd" in m_partial until its line feed arrives.
void RunnerProcess::Pump(int ms) {
  if (m_process.state() != QProcess::NotRunning) m_process.waitForReadyRead(ms);
  m_partial += m_process.readAllStandardOutput();
  m_stderr += m_process.readAllStandardError();
  qsizetype nl;
  while ((nl = m_partial.indexOf('\n')) >= 0) {
    m_lines.append(QString::fromUtf8(m_partial.left(nl)));
    m_partial.remove(0, nl + 1);
  }
}

// Looks through the lines already held first, so `ms` = 0 still finds one of them. Only the match
// is taken out; lines passed over stay for later calls.
std::optional<QString> RunnerProcess::WaitLine(const QString& pattern, int ms) {
  const QRegularExpression re(pattern);
  const QDeadlineTimer deadline(ms);
  qsizetype scanned = 0;
  for (;;) {
    for (; scanned < m_lines.size(); ++scanned) {
      if (re.match(m_lines[scanned]).hasMatch()) {
        const QString line = m_lines[scanned];
        m_lines.removeAt(scanned);
        return line;
      }
    }
    if (deadline.hasExpired()) return std::nullopt;
    // A process that has ended can still have output in the pipe: read it, and give up only when
    // that adds no line.
    if (m_process.state() == QProcess::NotRunning) {
      Pump(0);
      if (scanned == m_lines.size()) return std::nullopt;
      continue;
    }
    // Waits at most 50 ms per turn, so an ended process or a passed deadline is noticed soon.
    Pump(int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
  }
}

bool RunnerProcess::SawLine(const QString& pattern, int ms) {
  Pump(0);
  return WaitLine(pattern, ms).has_value();
}

void RunnerProcess::Send(const QString& line) {
  m_process.write(line.toUtf8() + '\n');
  m_process.waitForBytesWritten(5000);
}

QString RunnerProcess::Call(const QString& method, const QString& json, int ms) {
  const QString id = QString::number(m_nextId++);
  Send(QStringLiteral("call %1 %2 %3").arg(id, method, json));
  // The space after the number keeps the wait for reply 1 from taking "reply 12 ...".
  const auto line = WaitLine(QStringLiteral("^reply %1 ").arg(id), ms);
  return line ? line->mid(QStringLiteral("reply %1 ").arg(id).size()) : QStringLiteral("<no reply>");
}

QString RunnerProcess::State() {
  Send(QStringLiteral("state"));
  const auto line = WaitLine(QStringLiteral("^state "));
  return line ? line->mid(6) : QString();
}

std::optional<int> RunnerProcess::WaitExit(int ms) {
  if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms)) return std::nullopt;
  Pump(0);
  // An abnormal end maps to -1000 or below, apart from the statuses the tests expect; code 11
  // gives -1011.
  if (m_process.exitStatus() != QProcess::NormalExit) return -1000 - m_process.exitCode();
  return m_process.exitCode();
}

QString RunnerProcess::StandardError() {
  Pump(0);
  return QString::fromUtf8(m_stderr);
}
