/*
 * Turns named calls from the application into actions on this process's window or on the windows
 * of other processes, and turns the results into replies. Invoke is the single entry: it checks
 * the argument's type, acts, and usually replies on the spot. Two calls finish later; their
 * replies wait in m_pending under a number, and whoever takes the entry out first, the finished
 * work or Close, is the one that answers. The late callbacks hold a guarded pointer, because the
 * channel may be destroyed while a dialog or a pool thread is still busy.
 */
#include "window_channel.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPixmap>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "jar_dialog.h"
#include "process_info.h"
#include "runner_window.h"
#include "startup/channel/process_alive.h"
#include "window_link.h"

namespace {

// Previous processor and wall times of "processStats", shared by every caller of the process.
quint64 g_previousCpu = 0;
// Zero means that no sample has been taken yet, so the first processStats answer reports 0
// percent.
quint64 g_previousWall = 0;

const QString kDefaultPickTitle = QStringLiteral("Chọn File Game Java (.jar)");

// No window side beyond this, as window systems themselves refuse (X11 stops at 32767 device
// pixels): an absurd size from the application must not make the window allocate gigabytes.
constexpr double kMaxLogicalSide = 16384;

// A logical size from a number of the channel: rounded half up; NaN, negatives and absurd
// values cannot reach Qt as undefined integer conversions.
int LogicalSide(double v) {
  // The cap comes before the half is added, so the conversion to int never sees more than 16384.5.
  // For example 640.5 becomes 641, 0.4 becomes 0 and 1e12 becomes 16384.
  if (!std::isfinite(v) || v <= 0) return 0;
  return int(std::trunc(std::min(v, kMaxLogicalSide) + 0.5));
}

}  // namespace

// A missing key gives an invalid QVariant and so reads 0, like a value of another type. Doubles
// pass through as they are, NaN and infinity included, so a caller that needs an integer must
// filter them first, as LogicalSide does.
double ChannelNumber(const QVariantMap& map, const QString& key) {
  const QVariant v = map.value(key);
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toDouble();
    default:
      return 0;
  }
}

// Doubles are refused even when they are whole: process ids pass through here, and a rounded id
// could name another process.
std::optional<qint64> ChannelInteger(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
      return value.toLongLong();
    default:
      return std::nullopt;
  }
}

WindowChannel::WindowChannel(RunnerWindow* window, WindowLinkServer* link, QObject* parent)
    : QObject(parent), m_window(window), m_link(link) {}

WindowChannel::~WindowChannel() { Close(); }

void WindowChannel::Close() {
  // The flag is set and the map emptied before any reply runs, so a reply that calls back into
  // Invoke is refused and cannot change the map being walked. A second Close finds nothing left to
  // answer.
  m_closed = true;
  const auto pending = std::exchange(m_pending, {});
  for (const Reply& reply : pending) reply(ChannelReply::error(QStringLiteral("closed"), QStringLiteral("the window is closing")));
}

void WindowChannel::Invoke(const QString& method, const QVariant& argument, Reply reply) {
  if (m_closed) {
    reply(ChannelReply::error(QStringLiteral("closed"), QStringLiteral("the window is closing")));
    return;
  }
  const int type = argument.metaType().id();
  if (method == QLatin1String("hwnd")) {
    reply(ChannelReply::success(QVariant(qlonglong(CurrentProcessId()))));
  } else if (method == QLatin1String("setTitle")) {
    if (type == QMetaType::QString) m_window->setWindowTitle(argument.toString());
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("setSize")) {
    reply(SetSize(argument));
  } else if (method == QLatin1String("setMinSize")) {
    const QVariantMap map = type == QMetaType::QVariantMap ? argument.toMap() : QVariantMap();
    m_window->SetMinimumClientSize(ChannelNumber(map, QStringLiteral("width")), ChannelNumber(map, QStringLiteral("height")));
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("filled")) {
    reply(ChannelReply::success(m_window->IsFilled()));
  } else if (method == QLatin1String("setIcon")) {
    // Bytes that do not decode as an image leave the current icon in place, and the call still
    // succeeds.
    if (type == QMetaType::QByteArray && !argument.toByteArray().isEmpty()) {
      const QImage image = QImage::fromData(argument.toByteArray());
      if (!image.isNull()) m_window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("pickJar")) {
    PickJar(argument, std::move(reply));
  } else if (method == QLatin1String("processStats")) {
    ProcessStats(std::move(reply));
  } else if (method == QLatin1String("windowInfo")) {
    reply(WindowInfo());
  } else if (method == QLatin1String("resetIcon")) {
    m_window->setWindowIcon(RunnerIcon());
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("alivePids")) {
    QVariantList alive;
    if (type == QMetaType::QVariantList) {
      for (const QVariant& item : argument.toList()) {
        // Items that are not integers are skipped; the order and any duplicates of the incoming
        // list are kept.
        if (const auto pid = ChannelInteger(item); pid && isProcessRunning(*pid)) alive.append(qlonglong(*pid));
      }
    }
    reply(ChannelReply::success(alive));
  } else if (method == QLatin1String("setAppId")) {
    if (type == QMetaType::QString) QGuiApplication::setDesktopFileName(argument.toString());
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("markMain")) {
    QString error;
    // The link may be null. A failure is only logged and the application still gets success, so it
    // cannot learn from this reply whether the marker exists.
    if (!m_link || !m_link->MarkMain(&error))
      qWarning("kavrilo: markMain: %s", qUtf8Printable(m_link ? error : QStringLiteral("no window socket")));
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("focusSelf")) {
    m_window->BringToForeground();
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("setTopmost")) {
    // Anything but a true boolean switches topmost off.
    m_window->SetTopmost(type == QMetaType::Bool && argument.toBool());
    reply(ChannelReply::success({}));
  } else if (method == QLatin1String("focusWindow")) {
    reply(ChannelReply::success(ActOnWindow(argument, false)));
  } else if (method == QLatin1String("closeWindow")) {
    reply(ChannelReply::success(ActOnWindow(argument, true)));
  } else {
    reply(ChannelReply::notImplemented());
  }
}

ChannelReply WindowChannel::SetSize(const QVariant& argument) {
  if (argument.metaType().id() != QMetaType::QVariantMap)
    return ChannelReply::error(QStringLiteral("bad_args"), QStringLiteral("width / height"));
  const QVariantMap map = argument.toMap();
  // A missing or unusable side becomes 0 here and is handed on to the window as such.
  const QSize client(LogicalSide(ChannelNumber(map, QStringLiteral("width"))),
                     LogicalSide(ChannelNumber(map, QStringLiteral("height"))));
  const QVariant onScreen = map.value(QStringLiteral("onScreen"));
  const bool clamp = onScreen.metaType().id() == QMetaType::Bool && onScreen.toBool();
  const auto got = m_window->SetClientSizeProgrammatically(client, clamp);
  // Without a resulting size from the window the reply is a success with an empty value, not an
  // error.
  if (!got) return ChannelReply::success({});
  QVariantMap answer;
  answer.insert(QStringLiteral("width"), got->width);
  answer.insert(QStringLiteral("height"), got->height);
  answer.insert(QStringLiteral("maximized"), got->maximized);
  return ChannelReply::success(answer);
}

// Measures CPU use since the previous call in this process, on the calling thread, then leaves the
// slower memory reading to the pool. Both clocks count in units of 100 ns, and the result is a
// share of all processors: 2,000,000 units used over 10,000,000 elapsed on 4 processors gives
// 200,000,000 / 40,000,000 = 5 percent.
void WindowChannel::ProcessStats(Reply reply) {
  const quint64 cpu = ProcessCpuTime100ns();
  const quint64 wall = WallClock100ns();
  double percent = 0;
  // A clock that stood still or went back yields 0 percent, which also keeps the divisor from
  // being zero and the unsigned difference from wrapping.
  if (g_previousWall != 0 && g_previousWall < wall) {
    const double used = double(cpu >= g_previousCpu ? cpu - g_previousCpu : 0);
    percent = used * 100.0 / (double(std::max(1, ProcessorCount())) * double(wall - g_previousWall));
  }
  g_previousCpu = cpu;
  g_previousWall = wall;
  // The reply is registered before the work starts, so Close can answer it at any moment from here
  // on.
  const quint64 id = m_nextPending++;
  m_pending.insert(id, std::move(reply));
  // The kernel walks every page table of the process for the private figure (5 ms and more
  // with a game's heap), which the UI thread did once a second and twice before a game's first
  // frame: a pool thread reads it, and the answer comes back to this thread.
  QThreadPool::globalInstance()->start([self = QPointer<WindowChannel>(this), id, percent] {
    std::optional<quint64> ram = PrivateResidentBytes();
    // The resident figure stands in when the private one cannot be read; if both fail, the answer
    // carries 0.
    if (!ram) ram = ResidentBytes();
    // The call is queued on the application object, not on the channel, since the channel may
    // already be destroyed. The guarded pointer is only looked into there, on the UI thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, id, percent, ram] {
      // Close() may have answered it already, or the channel may be gone.
      if (!self) return;
      const auto it = self->m_pending.find(id);
      if (it == self->m_pending.end()) return;
      // The reply is copied out and its entry erased before it runs: erasing destroys the stored
      // function, and the reply itself may start new calls that alter the map.
      const Reply r = it.value();
      self->m_pending.erase(it);
      QVariantMap answer;
      answer.insert(QStringLiteral("cpu"), percent);
      answer.insert(QStringLiteral("ram"), qlonglong(ram.value_or(0)));
      r(ChannelReply::success(answer));
    }, Qt::QueuedConnection);
  });
}

ChannelReply WindowChannel::WindowInfo() {
  // Screen pixels: Qt's logical coordinates times the screen's device pixel ratio.
  const qreal scale = m_window->devicePixelRatioF();
  // Edges are scaled one by one from x + width, because QRect::right() is one less than that. With
  // x 10, width 800 and scale 1.5, left is 15 and right is 1215.
  auto px = [scale](int v) { return int(std::lround(v * scale)); };
  const QRect frame = m_window->frameGeometry();
  // Stays null when the window has no screen, and the four work area edges are then reported as 0.
  QRect work;
  if (QScreen* s = m_window->screen()) work = s->availableGeometry();
  QVariantMap answer;
  answer.insert(QStringLiteral("left"), px(frame.x()));
  answer.insert(QStringLiteral("top"), px(frame.y()));
  answer.insert(QStringLiteral("right"), px(frame.x() + frame.width()));
  answer.insert(QStringLiteral("bottom"), px(frame.y() + frame.height()));
  answer.insert(QStringLiteral("workLeft"), work.isNull() ? 0 : px(work.x()));
  answer.insert(QStringLiteral("workTop"), work.isNull() ? 0 : px(work.y()));
  answer.insert(QStringLiteral("workRight"), work.isNull() ? 0 : px(work.x() + work.width()));
  answer.insert(QStringLiteral("workBottom"), work.isNull() ? 0 : px(work.y() + work.height()));
  answer.insert(QStringLiteral("scale"), double(scale));
  return answer.isEmpty() ? ChannelReply::success({}) : ChannelReply::success(answer);
}

void WindowChannel::PickJar(const QVariant& argument, Reply reply) {
  // Several files may be chosen unless the map holds a boolean false; a title of another type
  // leaves the default one.
  bool multiple = true;
  QString title = kDefaultPickTitle;
  if (argument.metaType().id() == QMetaType::QVariantMap) {
    const QVariantMap map = argument.toMap();
    const QVariant m = map.value(QStringLiteral("multiple"));
    if (m.metaType().id() == QMetaType::Bool) multiple = m.toBool();
    const QVariant t = map.value(QStringLiteral("title"));
    if (t.metaType().id() == QMetaType::QString) title = t.toString();
  }
  const quint64 id = m_nextPending++;
  m_pending.insert(id, std::move(reply));
  PickJarFiles(m_window, multiple, title, [self = QPointer<WindowChannel>(this), id](const QStringList& paths) {
    // Close() may have answered it already, or the channel may be gone.
    if (!self) return;
    auto& pending = self->m_pending;
    const auto it = pending.find(id);
    if (it == pending.end()) return;
    const Reply r = it.value();
    pending.erase(it);
    r(ChannelReply::success(paths));
  });
}

// Returns whether the request could be passed on, not whether the window has obeyed. Ids of zero
// or below are refused before anything is contacted.
bool WindowChannel::ActOnWindow(const QVariant& handle, bool close) {
  const auto pid = ChannelInteger(handle);
  if (!pid || *pid <= 0) return false;
  if (*pid == CurrentProcessId()) {
    // Our own window: act directly (its socket is served by this very thread).
    if (close) {
      // Closing waits for the next turn of the event loop, so the reply to this call goes out
      // first. With m_window as context, the timer does nothing if the window is destroyed before
      // then.
      QTimer::singleShot(0, m_window, [w = m_window] { w->close(); });
    } else {
      m_window->BringToForeground();
    }
    return true;
  }
  return PostToWindow(*pid, close ? LinkRequest::Close : LinkRequest::Focus, {});
}
