// Pull-to-refresh around a scrolling page: the content scrolls in the area as usual, and at the
// top of it a drag downwards past the edge, a turn of the wheel upwards, or F5 runs the page's
// refresh. A spinner shows under the top edge while the pull goes on and until the refresh has
// finished; a refresh that is still running takes no second one.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;

class PullToRefresh final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PullToRefresh)

 public:
  // The pull that starts a refresh, in logical pixels of drag.
  static constexpr int kTrigger = 64;
  // The wheel turn upwards at the top that starts one (two notches).
  static constexpr int kWheelTrigger = 240;

  explicit PullToRefresh(std::function<QFuture<void>()> onRefresh, QWidget* parent = nullptr);
  // The scrolled content (owned from then on); the area makes it as wide as itself. Given the
  // same content again, it only takes in the children added to it since.
  void setContent(QWidget* content);
  QWidget* content() const;
  QScrollArea* scrollArea() const { return m_scroll; }
  bool isRefreshing() const { return m_refreshing; }
  int refreshes() const { return m_count; }
  // Starts a refresh as the gestures do (nothing while one runs).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool atTop() const;
  void setPull(double pull);

  std::function<QFuture<void>()> m_onRefresh;
  QScrollArea* m_scroll;
  class PullIndicator* m_indicator;
  bool m_refreshing = false;
  bool m_dragging = false;
  double m_dragStart = 0;
  double m_pull = 0;
  int m_wheel = 0;
  const QEvent* m_lastWheel = nullptr;
  quint64 m_lastWheelTime = 0;
  int m_count = 0;
};
