// Helpers of the process tests: an X display of their own (Xvfb started with -displayfd, with
// the openbox window manager so that windows can be maximised and focused), and a runner
// process (a copy of kavrilo with the test application beside it) driven through the test
// application's standard input and read from its standard output.
#pragma once

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// The display shared by the process tests of one test process; started on first use and
// ended when the process ends. Empty name when Xvfb cannot start.
class TestDisplay {
 public:
  static TestDisplay& Shared();
  const QString& Name() const { return m_name; }
  bool HasWindowManager() const { return m_wm > 0; }
  ~TestDisplay();

  // Runs a tool (xdotool, import, xprop) on this display; its standard output.
  QString Run(const QString& program, const QStringList& args, int* status = nullptr) const;
  // Saves a picture of the whole screen.
  bool Screenshot(const QString& path) const;
  // The X window id of the first visible window whose name matches, waiting up to `ms`.
  QString WaitForWindow(const QString& nameRegex, int ms) const;

 private:
  TestDisplay();
  QString m_name;
  int m_xvfb = -1;
  int m_wm = -1;
};

class RunnerProcess {
 public:
  explicit RunnerProcess(QString layout = QStringLiteral("kavrilo-test"));
  ~RunnerProcess();

  // Starts the runner with `args`; on the shared display unless `platform` names another Qt
  // platform ("offscreen"). `env` adds or replaces variables; an empty value removes one.
  void Start(const QStringList& args, const QMap<QString, QString>& env = {},
             const QString& platform = QString(), const QString& workingFolder = QString());
  QString Program() const;

  // Waits for a line of standard output matching `pattern` (lines already seen but not yet
  // matched count too); the match, or nothing after `ms`.
  std::optional<QString> WaitLine(const QString& pattern, int ms = 10000);
  // True when a line matching `pattern` arrived so far (waiting `ms` for more).
  bool SawLine(const QString& pattern, int ms = 0);
  void Send(const QString& line);
  // "call <id> <method> <json>" and its reply line after "reply <id> ".
  QString Call(const QString& method, const QString& json = QString(), int ms = 10000);
  // The "state" of the window as a JSON object text.
  QString State();

  // Exit status after the process ended, or nothing after `ms`.
  std::optional<int> WaitExit(int ms = 10000);
  QString StandardError();
  qint64 Pid() const { return m_process.processId(); }
  QStringList Lines() const { return m_lines; }

 private:
  void Pump(int ms);
  QString m_layout;
  QProcess m_process;
  QStringList m_lines;
  QByteArray m_partial;
  QByteArray m_stderr;
  int m_nextId = 1;
};

// The file of the given layout's runner copy.
QString RunnerLayoutProgram(const QString& layout);
