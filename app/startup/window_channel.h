// The application's side of the runner's window channel "vqx/window": every call goes
// through invokeWindowChannel, which logs a failure ("Cửa sổ (<method>) lỗi: <error>") and
// answers nothing; the wrappers below shape each method's argument and answer. Values are
// those of the channel's codec: QVariantMap (text keys), QVariantList, QString, QByteArray,
// qint64, double, bool and null (an invalid QVariant).
//
// The channel itself is an interface: the start-up installs the runner's once per process
// (setWindowChannel); tests install a fake. Everything runs on the UI thread; answers arrive
// later, so the futures complete on the UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

class WindowChannel {
 public:
  virtual ~WindowChannel() = default;
  // The runner's answer to method(args); fails with an AppError carrying the runner's error
  // (an error answer, a method it does not implement).
  virtual QFuture<QVariant> invoke(const QString& method, const QVariant& args) = 0;
};

// The process's channel; null until the start-up installs one (calls then fail: no runner).
void setWindowChannel(WindowChannel* channel);
WindowChannel* windowChannel();

// The answer (a null answer is an invalid QVariant), or nothing after a logged failure.
QFuture<std::optional<QVariant>> invokeWindowChannel(const QString& method, const QVariant& args = {});

QFuture<std::optional<qint64>> queryWindowHandle();
QFuture<void> setWindowTitle(const QString& title);
QFuture<void> setWindowIcon(const QByteArray& png);
QFuture<void> resetWindowIcon();
QFuture<void> setWindowAppId(const QString& appId);
QFuture<void> invokeFocusSelf();
QFuture<void> setWindowTopmost(bool topmost);
// Logical px × the current UI zoom.
QFuture<void> setWindowMinSize(double width, double height);
// The size the window got (logical px), or nothing; keeps the answer's "maximized".
QFuture<std::optional<QSizeF>> invokeSetSize(bool onScreen, double width, double height);
// Both sizes × the current UI zoom; the answer ÷ the zoom.
QFuture<std::optional<QSizeF>> setWindowSize(double width, double height, bool onScreen = false);
// False when the call fails.
QFuture<bool> isWindowFilled();

struct WindowInfo {
  int bottom = 0;
  int right = 0;
  double scale = 1;
  int workBottom = 0;
  int workRight = 0;
};
QFuture<std::optional<WindowInfo>> queryWindowInfo();

struct ProcessStats {
  double cpu = 0;
  qint64 ram = 0;
};
QFuture<std::optional<ProcessStats>> queryProcessStats();
// The statistics view's refresh: rebuild runs with the answer unless the view is gone.
void refreshProcessStats(QObject* view, std::function<void(const ProcessStats&)> rebuild);

// A number of the channel's codec (integers of either width, doubles).
bool isChannelNumber(const QVariant& v);
