/*
 * Turns each window operation into a named call on the installed WindowChannel and shapes the
 * untyped answer into a C++ value. The wrappers go through invokeWindowChannel(), which catches a
 * failure, logs it and completes with nothing, so they only test for an empty optional and for the
 * type they expect. Continuations run with the application object as context, which brings them to
 * its thread. g_channel has to be set before a call can succeed; the size wrappers also depend on
 * WindowState for the zoom and the maximized flag.
 */
#include "startup/window_channel.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "base/app_log.h"
#include "base/async.h"
#include "startup/window_geometry.h"

namespace {

// Not owned: installing another channel only swaps the pointer, so the installer keeps the object
// alive while calls can still be made.
WindowChannel* g_channel = nullptr;

QObject* ui() { return QCoreApplication::instance(); }

// Completes once the call has ended, also after a failure, since invokeWindowChannel() has by then
// logged it and returned nothing.
template <class T>
QFuture<void> ignoreAnswer(QFuture<T> f) {
  return f.then(ui(), [](const T&) {});
}

}  // namespace

void setWindowChannel(WindowChannel* channel) { g_channel = channel; }
WindowChannel* windowChannel() { return g_channel; }

// A bool or a numeric string is refused although QVariant could convert both, so an answer of the
// wrong type is not read as a number.
bool isChannelNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

QFuture<std::optional<QVariant>> invokeWindowChannel(const QString& method, const QVariant& args) {
  auto failed = [method](const QString& error) {
    appLogError(QStringLiteral("Cửa sổ (") + method + QLatin1Char(')'), error);
    return readyFuture<std::optional<QVariant>>(std::nullopt);
  };
  if (!g_channel) return failed(QStringLiteral("no runner"));
  QFuture<QVariant> answer;
  // invoke() may throw at once or return a future that fails later; an AppError ends in the same
  // log line and an empty optional either way.
  try {
    answer = g_channel->invoke(method, args);
  } catch (const AppError& e) {
    return failed(e.text());
  }
  // Taking the future itself rather than its value makes this run after a failure too; result()
  // then rethrows the stored exception here.
  return answer.then(ui(), [method](QFuture<QVariant> f) -> std::optional<QVariant> {
    try {
      return f.result();
    } catch (const AppError& e) {
      appLogError(QStringLiteral("Cửa sổ (") + method + QLatin1Char(')'), e.text());
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Cửa sổ (") + method + QLatin1Char(')'), QString::fromUtf8(e.what()));
    }
    return std::nullopt;
  });
}

QFuture<std::optional<qint64>> queryWindowHandle() {
  return invokeWindowChannel(QStringLiteral("hwnd")).then(ui(), [](const std::optional<QVariant>& v) -> std::optional<qint64> {
    if (!v || !isChannelNumber(*v)) return std::nullopt;
    return v->toLongLong();
  });
}

QFuture<void> setWindowTitle(const QString& title) { return ignoreAnswer(invokeWindowChannel(QStringLiteral("setTitle"), title)); }
QFuture<void> setWindowIcon(const QByteArray& png) { return ignoreAnswer(invokeWindowChannel(QStringLiteral("setIcon"), png)); }
QFuture<void> resetWindowIcon() { return ignoreAnswer(invokeWindowChannel(QStringLiteral("resetIcon"))); }
QFuture<void> setWindowAppId(const QString& appId) { return ignoreAnswer(invokeWindowChannel(QStringLiteral("setAppId"), appId)); }
QFuture<void> invokeFocusSelf() { return ignoreAnswer(invokeWindowChannel(QStringLiteral("focusSelf"))); }
QFuture<void> setWindowTopmost(bool topmost) { return ignoreAnswer(invokeWindowChannel(QStringLiteral("setTopmost"), topmost)); }

QFuture<void> setWindowMinSize(double width, double height) {
  const double z = WindowState::instance().currentUiZoom();
  QVariantMap m{{QStringLiteral("width"), width * z}, {QStringLiteral("height"), height * z}};
  return ignoreAnswer(invokeWindowChannel(QStringLiteral("setMinSize"), m));
}

QFuture<std::optional<QSizeF>> invokeSetSize(bool onScreen, double width, double height) {
  QVariantMap m{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
  if (onScreen) m.insert(QStringLiteral("onScreen"), true);
  return invokeWindowChannel(QStringLiteral("setSize"), m).then(ui(), [](const std::optional<QVariant>& v) -> std::optional<QSizeF> {
    if (!v || v->typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap a = v->toMap();
    const QVariant w = a.value(QStringLiteral("width")), h = a.value(QStringLiteral("height"));
    if (!isChannelNumber(w) || !isChannelNumber(h)) return std::nullopt;
    const QVariant maximized = a.value(QStringLiteral("maximized"));
    // A missing or non-bool "maximized" counts as not maximized; an answer without a usable size
    // has returned above and leaves the flag as it was.
    WindowState::instance().setWindowMaximized(maximized.typeId() == QMetaType::Bool && maximized.toBool());
    return QSizeF(w.toDouble(), h.toDouble());
  });
}

QFuture<std::optional<QSizeF>> setWindowSize(double width, double height, bool onScreen) {
  const double z = WindowState::instance().currentUiZoom();
  // The zoom read before the call is kept for the answer, so a change meanwhile cannot mix two
  // factors. At zoom 1.25, 800 × 600 is sent as 1000 × 750, and an answer of 1000 × 750 comes back
  // as 800 × 600.
  return invokeSetSize(onScreen, width * z, height * z).then(ui(), [z](const std::optional<QSizeF>& got) -> std::optional<QSizeF> {
    if (!got) return std::nullopt;
    return QSizeF(got->width() / z, got->height() / z);
  });
}

QFuture<bool> isWindowFilled() {
  return invokeWindowChannel(QStringLiteral("filled")).then(ui(), [](const std::optional<QVariant>& v) {
    return v && v->typeId() == QMetaType::Bool && v->toBool();
  });
}

QFuture<std::optional<WindowInfo>> queryWindowInfo() {
  return invokeWindowChannel(QStringLiteral("windowInfo")).then(ui(), [](const std::optional<QVariant>& v) -> std::optional<WindowInfo> {
    if (!v) return std::nullopt;
    const QVariantMap a = v->toMap();
    auto integer = [&a](const char* key) {
      const QVariant x = a.value(QLatin1String(key));
      // Going through double accepts integers and fractions and cuts toward zero, so 1079.9 gives
      // 1079; a missing field gives 0.
      return isChannelNumber(x) ? int(x.toDouble()) : 0;
    };
    WindowInfo info;
    info.bottom = integer("bottom");
    info.right = integer("right");
    info.workBottom = integer("workBottom");
    info.workRight = integer("workRight");
    const QVariant scale = a.value(QStringLiteral("scale"));
    info.scale = isChannelNumber(scale) ? scale.toDouble() : 1.0;
    return info;
  });
}

QFuture<std::optional<ProcessStats>> queryProcessStats() {
  return invokeWindowChannel(QStringLiteral("processStats")).then(ui(), [](const std::optional<QVariant>& v) -> std::optional<ProcessStats> {
    if (!v) return std::nullopt;
    const QVariantMap a = v->toMap();
    const QVariant cpu = a.value(QStringLiteral("cpu")), ram = a.value(QStringLiteral("ram"));
    ProcessStats s;
    s.cpu = isChannelNumber(cpu) ? cpu.toDouble() : 0.0;
    s.ram = isChannelNumber(ram) ? ram.toLongLong() : 0;
    return s;
  });
}

void refreshProcessStats(QObject* view, std::function<void(const ProcessStats&)> rebuild) {
  queryProcessStats().then(view, [rebuild = std::move(rebuild)](const std::optional<ProcessStats>& s) {
    if (s) rebuild(*s);
  });
}
