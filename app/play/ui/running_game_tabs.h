// The middle of the main window's play toolbar: one tab per game running in this window (the
// page's game included), the "Chọn Game" tab while the in-page picker is open, and the
// "Mở Thêm Game" button. The tabs share the width when they fit; otherwise each is 96 px wide,
// the strip scrolls sideways (drag or wheel) and re-centres the marked tab whenever the game, the
// tab count, the picker state or the width changes. It follows the library and the registry.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/game_entry.h"
#include "play/play_chrome.h"

class AppServices;
class RunningGameTab;

struct RunningTabsActions {
  std::function<void(const QString& gameId)> select;
  std::function<void(const QString& gameId)> exit;
  std::function<void(const QString& gameId)> ownWindow;
  std::function<void()> openPicker;
};

class RunningGameTabs final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunningGameTabs)

 public:
  RunningGameTabs(AppServices* services, QString gameId, bool pickerOpen, RunningTabsActions actions,
                  QWidget* parent = nullptr);
  void setPickerOpen(bool open);

  const RunningTabsLayout& tabsLayout() const { return m_layout; }
  double scrollOffset() const { return m_offset; }
  int maxScrollOffset() const;
  QList<RunningGameTab*> tabs() const { return m_tabs; }
  QWidget* addButton() const { return m_add; }
  // The tab with the mark (the page's game, or "Chọn Game" while the picker is open).
  RunningGameTab* markedTab() const;
  QSize sizeHint() const override { return {400, 38}; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reload();
  void relayout();
  void setOffset(double offset);
  void centreMark();

  AppServices* m_services;
  QString m_gameId;
  bool m_pickerOpen;
  RunningTabsActions m_actions;
  QList<GameEntry> m_entries;
  QWidget* m_strip;
  QWidget* m_row;
  QWidget* m_add;
  QList<RunningGameTab*> m_tabs;
  RunningTabsLayout m_layout;
  std::optional<RunningTabsSignature> m_signature;
  double m_offset = 0;
  std::optional<QPointF> m_dragFrom;
  double m_dragStartOffset = 0;
  bool m_dragged = false;
};

// One tab: a game (name, MIDlet name) or the "Chọn Game" tab.
class RunningGameTab final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunningGameTab)

 public:
  RunningGameTab(QString gameId, QString name, QString midletName, QWidget* parent = nullptr);
  void setLook(bool selected, bool single, bool chooser);
  const QString& gameId() const { return m_gameId; }
  const QString& name() const { return m_name; }
  bool isSelected() const { return m_selected; }
  bool isTitle() const { return m_single; }
  bool isChooser() const { return m_chooser; }
  std::function<void()> onTap;
  std::function<void(QPoint globalPos)> onContextMenu;
  std::function<bool()> wasDragged;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QString m_gameId;
  QString m_name;
  QString m_midletName;
  bool m_selected = false;
  bool m_single = false;
  bool m_chooser = false;
};
