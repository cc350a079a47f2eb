// The runner's end of the window channel "vqx/window": the 17 methods the application calls
// for its own window and for the windows of its other processes. Every call is answered
// exactly once on the UI thread; all but "pickJar" and "processStats" answer before Invoke
// returns, "pickJar" when its dialog closes, "processStats" once a pool thread has read the
// memory figure. Arguments of the wrong kind fall back quietly (ignored, defaults,
// false or an empty list); only "setSize" answers an error ("bad_args"). Methods that act on
// other processes use only their ids and never wait for them.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "startup/channel/channel_codec.h"

class RunnerWindow;
class WindowLinkServer;

class WindowChannel final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowChannel)

 public:
  using Reply = std::function<void(const ChannelReply&)>;

  WindowChannel(RunnerWindow* window, WindowLinkServer* link, QObject* parent);
  ~WindowChannel() override;

  void Invoke(const QString& method, const QVariant& argument, Reply reply);

  // Answers every pending call with the error "closed"; calls after this answer the same.
  void Close();

 private:
  ChannelReply SetSize(const QVariant& argument);
  void ProcessStats(Reply reply);
  ChannelReply WindowInfo();
  void PickJar(const QVariant& argument, Reply reply);
  bool ActOnWindow(const QVariant& handle, bool close);

  RunnerWindow* m_window;
  WindowLinkServer* m_link;
  QHash<quint64, Reply> m_pending;
  quint64 m_nextPending = 1;
  bool m_closed = false;
};

// Reading arguments as the channel's contract says: a number is an int32, an int64 or a double
// (anything else reads 0); an integer is an int32 or an int64 (anything else is absent).
double ChannelNumber(const QVariantMap& map, const QString& key);
std::optional<qint64> ChannelInteger(const QVariant& value);
