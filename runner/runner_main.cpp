#include "runner_main.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app_library.h"
#include "command_line.h"
#include "error_dialog.h"
#include "font_warmup.h"
#include "process_info.h"
#include "quit_signals.h"
#include "runner_window.h"
#include "session_bus.h"
#include "single_instance.h"
#include "startup/app_entry.h"
#include "startup/channel/channel_codec.h"
#include "startup/channel/file_argument.h"
#include "timing_log.h"
#include "window_channel.h"
#include "window_link.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;
// While the QApplication is being made, Qt's own messages are held back: when it cannot open
// the display they would only bury the one line that says so.
bool g_holdMessages = false;
struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage> g_held;

// Qt ends the process with abort() on a fatal error (a display it cannot open, say): that is a
// crash to the user. Say it in one line and end with the status of a failed start instead.
void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    QString reason = message.section(QLatin1Char('\n'), 0, 0);
    if (g_holdMessages) {
      const char* display = std::getenv("DISPLAY");
      reason = QStringLiteral("Không Mở Được Màn Hình %1 (%2)").arg(QString::fromLocal8Bit(display ? display : ""), reason);
    }
    const QByteArray line = "kavrilo: " + reason.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(kExitStartFailed);
  }
  if (g_holdMessages) {
    g_held.push_back({type, message});
    return;
  }
  if (g_previousHandler) g_previousHandler(type, context, message);
}

void ReleaseHeldMessages() {
  g_holdMessages = false;
  for (const HeldMessage& m : std::exchange(g_held, {})) {
    if (g_previousHandler) g_previousHandler(m.type, QMessageLogContext(), m.text);
  }
}

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool CanShowDialogs() {
  if (!qApp) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int Fail(const QString& message, int status) {
  const QByteArray line = "kavrilo: " + message.toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
  if (CanShowDialogs()) ShowErrorDialog(message);
  return status;
}

enum class HandOver { NoMainWindow, Taken, NotTaken, TimedOut };

HandOver HandOverToMainWindow(const QString& path) {
  const auto pid = FindMainWindow();
  if (!pid) return HandOver::NoMainWindow;
  const LinkAnswer answer = SendToWindow(*pid, LinkRequest::HandOver, path.toUtf8(), kHandOverTimeoutMs);
  switch (answer.result) {
    case LinkResult::NoWindow:
      return HandOver::NoMainWindow;
    case LinkResult::TimedOut:
      return HandOver::TimedOut;
    case LinkResult::Answered:
      return answer.value == 1 ? HandOver::Taken : HandOver::NotTaken;
  }
  return HandOver::NoMainWindow;
}

// The other processes' windows, reached through their sockets. A window that takes longer than
// this to say whether it is visible counts as not visible (a hung main window).
class LinkedPeers final : public MainWindowPeers {
 public:
  static constexpr int kQueryTimeoutMs = 1000;

  std::optional<qint64> FindMainWindow() override { return ::FindMainWindow(); }
  std::optional<State> QueryWindow(qint64 pid) override {
    const LinkAnswer a = SendToWindow(pid, LinkRequest::Query, {}, kQueryTimeoutMs);
    if (a.result != LinkResult::Answered) return std::nullopt;
    return State{bool(a.value & kLinkVisible), bool(a.value & kLinkMinimized)};
  }
  void BringForward(qint64 pid) override { SendToWindow(pid, LinkRequest::Focus, {}, kQueryTimeoutMs); }
  void Sleep(int ms) override { QThread::msleep(ulong(ms)); }
};

class RealLock final : public MainWindowLock {
 public:
  explicit RealLock(InstanceLock* lock) : m_lock(lock) {}
  bool TryAcquire() override { return m_lock->TryAcquire(); }
  bool Wait(int ms) override { return m_lock->Wait(ms); }

 private:
  InstanceLock* m_lock;
};

// The runner's side of the C interface that the application image calls.
class RunnerHost final {
 public:
  RunnerHost(const KvAppApi* app, RunnerWindow* window, WindowChannel* channel)
      : m_app(app), m_window(window), m_channel(channel) {
    m_api.version = KV_APP_ENTRY_VERSION;
    m_api.size = sizeof(KvRunnerApi);
    m_api.runner = this;
    m_api.invoke_method = &RunnerHost::InvokeMethod;
    m_api.set_root_widget = &RunnerHost::SetRootWidget;
    m_api.exit_process = &RunnerHost::ExitProcess;
  }

  const KvRunnerApi* Api() const { return &m_api; }
  std::optional<int> ExitRequested() const { return m_exit; }

  // Events of the window for the application, as method calls without an answer.
  void SendEvent(const QString& method, const QVariant& argument) {
    const auto bytes = encodeChannelCall({method, argument});
    if (!bytes) return;
    m_app->handle_message(KV_WINDOW_CHANNEL, reinterpret_cast<const uint8_t*>(bytes->constData()), size_t(bytes->size()));
  }

 private:
  static void Answer(KvReplyFn reply, void* context, const ChannelReply& r) {
    QString why;
    auto bytes = encodeChannelReply(r, &why);
    if (!bytes) bytes = encodeChannelReply(ChannelReply::error(QStringLiteral("encode_failed"), why));
    reply(context, reinterpret_cast<const uint8_t*>(bytes->constData()), size_t(bytes->size()));
  }

  static void InvokeMethod(void* runner, const char* channel, const uint8_t* call, size_t length,
                           KvReplyFn reply, void* context) {
    if (!reply) return;
    try {
      auto* self = static_cast<RunnerHost*>(runner);
      if (!channel || std::strcmp(channel, KV_WINDOW_CHANNEL) != 0) {
        reply(context, nullptr, 0);
        return;
      }
      QString why;
      const auto decoded = decodeChannelCall(
          QByteArrayView(reinterpret_cast<const char*>(call), call ? qsizetype(length) : 0), &why);
      if (!decoded) {
        Answer(reply, context, ChannelReply::error(QStringLiteral("bad_envelope"), why));
        return;
      }
      self->m_channel->Invoke(decoded->method, decoded->argument,
                              [reply, context](const ChannelReply& r) { Answer(reply, context, r); });
    } catch (...) {
      // Nothing may cross back into the application's C frames as an exception.
      std::fputs("kavrilo: channel call failed\n", stderr);
    }
  }

  static void SetRootWidget(void* runner, void* widget) {
    auto* self = static_cast<RunnerHost*>(runner);
    self->m_window->SetRootWidget(static_cast<QWidget*>(widget));
  }

  static void ExitProcess(void* runner, int32_t code) {
    auto* self = static_cast<RunnerHost*>(runner);
    if (!self->m_exit) self->m_exit = int(code);
    QCoreApplication::exit(int(code));
  }

  KvRunnerApi m_api{};
  const KvAppApi* m_app;
  RunnerWindow* m_window;
  WindowChannel* m_channel;
  std::optional<int> m_exit;
};

}  // namespace

std::optional<QString> CheckGameFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("Không Tìm Thấy File: ") + path;
  if (!info.isFile() || !hasJarSuffix(info.fileName())) return QStringLiteral("File Không Phải Game Java (.jar): ") + path;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("Không Đọc Được File: ") + path;
  // Every jar starts with the header of its first zip entry.
  if (file.read(4) != QByteArrayLiteral("PK\x03\x04")) return QStringLiteral("File Không Phải Game Java (.jar): ") + path;
  return std::nullopt;
}

std::optional<QString> HandedOverPath(const QByteArray& payload) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString path = utf8.decode(payload);
  if (utf8.hasError() || path.isEmpty()) return std::nullopt;
  // A NUL would cut the name the file system sees short of the one shown and stored.
  for (const QChar c : path)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
  if (!QFileInfo(path).isAbsolute() || CheckGameFile(path)) return std::nullopt;
  return path;
}

namespace {

// The command line's bytes of the file argument the parse found in its text form.
QByteArray NativeFileArgument(int argc, char** argv, const QString& fileArgument) {
  for (int i = 1; i < argc; ++i)
    if (QString::fromUtf8(argv[i]) == fileArgument) return QByteArray(argv[i]);
  return QFile::encodeName(fileArgument);
}

// CheckGameFile for a name as the command line gave it. A name that is not UTF-8 does not
// survive as text (its odd bytes become U+FFFD, a name no file has), so that file is looked at
// by its own bytes: a missing one is said to be missing, and a jar that is there is refused for
// its name, which the windows that take file names as text could not open.
std::optional<QString> CheckGameFileArgument(const QByteArray& nativeName) {
  const QString name = QFile::decodeName(nativeName);
  if (QFile::encodeName(name) == nativeName) return CheckGameFile(name);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(nativeName.toStdString()), error);
  if (!std::filesystem::exists(status)) return QStringLiteral("Không Tìm Thấy File: ") + name;
  if (!std::filesystem::is_regular_file(status) || !hasJarSuffix(name))
    return QStringLiteral("File Không Phải Game Java (.jar): ") + name;
  return QStringLiteral("Tên File Không Hợp Lệ (Không Phải UTF-8), Hãy Đổi Tên File: ") + name;
}

}  // namespace

int RunnerMain(int argc, char** argv) {
  LogTiming("start");
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromUtf8(argv[i]));

  g_previousHandler = qInstallMessageHandler(MessageHandler);
  if (!HasDisplay()) return Fail(QStringLiteral("Không Có Màn Hình (Chưa Đặt DISPLAY Hoặc WAYLAND_DISPLAY)"), kExitStartFailed);
  StartFontConfigWarmUp();

  // The command line is ours: Qt sees only the program name, so an argument such as "-style"
  // or a file named like a Qt option is never taken away from the application.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  g_holdMessages = true;
  QApplication application(qtArgc, qtArgv);
  ReleaseHeldMessages();
  AdoptAutolaunchedSessionBus();
  QCoreApplication::setApplicationName(QStringLiteral("kavrilo"));
  QGuiApplication::setQuitOnLastWindowClosed(false);

  if (const auto unknown = FindUnknownOption(arguments))
    return Fail(QStringLiteral("Tùy Chọn Không Hợp Lệ: ") + *unknown, kExitBadCommandLine);

  const RunnerCommandLine commandLine = ParseRunnerCommandLine(arguments, CurrentProcessId());
  if (!commandLine.appId.isEmpty()) QGuiApplication::setDesktopFileName(commandLine.appId);
  // A game window is told its game by id; a file argument there is not used by anyone.
  if (commandLine.mode != ProcessMode::GameWindow && !commandLine.fileArgument.isEmpty()) {
    if (const auto bad = CheckGameFileArgument(NativeFileArgument(argc, argv, commandLine.fileArgument)))
      return Fail(*bad, kExitBadCommandLine);
  }

  std::unique_ptr<InstanceLock> instanceLock;
  if (commandLine.mode == ProcessMode::MainWindow) {
    if (!commandLine.fileArgument.isEmpty()) {
      // The receiver runs in another folder: it must get the path whole.
      const QString path = QFileInfo(commandLine.fileArgument).absoluteFilePath();
      switch (HandOverToMainWindow(path)) {
        case HandOver::Taken:
          return 0;
        case HandOver::TimedOut:
          // The file is not lost: the application leaves it a request for the main window,
          // which opens it when it answers again.
          qWarning("kavrilo: the main window did not answer within 5 s");
          break;
        case HandOver::NoMainWindow:
        case HandOver::NotTaken:
          break;  // this process opens the file itself
      }
    } else if (!TimingEnabled()) {
      instanceLock = InstanceLock::Open();
      LinkedPeers peers;
      std::unique_ptr<RealLock> lock = instanceLock ? std::make_unique<RealLock>(instanceLock.get()) : nullptr;
      if (EnsureOneMainWindow(lock.get(), peers) == MainWindowDecision::OtherBroughtForward) return 0;
    }
  }

  const AppLibrary library = LoadAppLibrary(AppLibraryPath(QCoreApplication::applicationDirPath()));
  if (!library.api) return Fail(library.error, kExitStartFailed);

  LogTiming("before-window");
  auto window = std::make_unique<RunnerWindow>(commandLine);
  RunnerWindow* w = window.get();
  // SIGTERM and SIGINT end the process as a close of the window does, on the same way out. One
  // that came before the event loop runs (during the application's start) keeps it from running.
  bool quitSignalled = false;
  OnQuitSignals([w, &quitSignalled] {
    quitSignalled = true;
    w->close();
  });
  auto link = std::make_unique<WindowLinkServer>(
      [w](LinkRequest request, const QByteArray& payload) -> quint8 {
        switch (request) {
          case LinkRequest::HandOver: {
            // Another process's word: only a path the command line would take is opened.
            const std::optional<QString> path = HandedOverPath(payload);
            return path && w->TakeHandOver(*path) ? 1 : 0;
          }
          case LinkRequest::Query:
            return quint8((w->isVisible() ? kLinkVisible : 0) | (w->isMinimized() ? kLinkMinimized : 0));
          case LinkRequest::Focus:
            w->BringToForeground();
            return 1;
          case LinkRequest::Close:
            QTimer::singleShot(0, w, [w] { w->close(); });
            return 1;
        }
        return 0;
      },
      nullptr);
  QString linkError;
  if (!link->Listen(&linkError)) qWarning("kavrilo: no window socket: %s", qUtf8Printable(linkError));
  auto channel = std::make_unique<WindowChannel>(w, link.get(), nullptr);
  RunnerHost host(library.api, w, channel.get());
  w->SetFirstFrameCallback([] { LogTiming("first-frame-shown"); });
  w->SetClosedCallback([&host] { QCoreApplication::exit(host.ExitRequested().value_or(0)); });

  std::vector<const char*> appArgv;
  for (int i = 1; i < argc; ++i) appArgv.push_back(argv[i]);
  appArgv.push_back(nullptr);
  const int32_t started = library.api->start(host.Api(), int32_t(argc - 1), appArgv.data());
  if (started != 0) {
    channel->Close();
    return Fail(QStringLiteral("Ứng Dụng Không Khởi Động Được (Mã %1)").arg(started), kExitStartFailed);
  }
  LogTiming("engine-ready");
  w->SetEventSink([&host](const QString& method, const QVariant& argument) { host.SendEvent(method, argument); });

  const int status = host.ExitRequested() ? *host.ExitRequested() : quitSignalled ? 0 : application.exec();
  RestoreQuitSignals();
  w->SetEventSink({});
  channel->Close();
  library.api->stop();
  channel.reset();
  window.reset();
  link.reset();
  return host.ExitRequested().value_or(status);
}
