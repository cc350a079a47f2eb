// The play page's menus: the "⋮" play menu under the toolbar, the context menu of a running-game
// tab, and the zoom submenu that every window's "Cấu Hình" menu carries. The two popups are
// layers of the root overlay (they follow the UI zoom); they answer the chosen value, or none
// when dismissed by a click beside them or Escape.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "play/play_chrome.h"
#include "kit/app_icons.h"
#include "kit/menu_model.h"

class AppSettings;

struct ChoiceItem {
  int value = 0;
  QString label;
  AppIcon icon = AppIcon::None;
  QColor colour;
  bool separator = false;  // a 6 px divider (value and label unused)
};

class ChoicePopup final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChoicePopup)

 public:
  // Opens at topLeft (host coordinates; moved to stay inside the host); nullptr without a host.
  static ChoicePopup* open(QWidget* context, QPoint topLeftInHost, QList<ChoiceItem> items, int itemHeight,
                           int iconSize, std::function<void(std::optional<int>)> onClosed);
  const QList<ChoiceItem>& items() const { return m_items; }
  QRect panelRect() const { return m_panel; }
  QRect itemRect(int index) const;
  // Chooses item index as a click would; -1 dismisses.
  void choose(int index);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  explicit ChoicePopup(QWidget* parent = nullptr);
  int itemAt(QPoint pos) const;

  QList<ChoiceItem> m_items;
  int m_itemHeight = 48;
  int m_iconSize = 22;
  QRect m_panel;
  int m_hover = -1;
  bool m_closed = false;
  std::function<void(std::optional<int>)> m_onClosed;
};

// The "⋮" menu's items in their order.
QList<ChoiceItem> playMenuItems();
// Opens the play menu just below the toolbar at the "⋮" button; run gets the chosen action, or
// Close when the menu was dismissed.
ChoicePopup* openPlayMenu(QWidget* moreButton, QWidget* toolbar, std::function<void(PlayMenu)> run);

enum class RunningGameChoice { OwnWindow, Exit };
// The context menu of a running-game tab at the pointer (global position); a dismissal does nothing.
ChoicePopup* showRunningGameMenu(QWidget* context, QPoint globalPos, std::function<void(RunningGameChoice)> run);

// "Phóng To": one entry per zoom step, the current zoom checked; a choice sets the process's zoom
// and stores it as the uiZoom setting.
MenuEntry uiZoomMenu(AppSettings* settings);

inline constexpr char16_t kOwnWindowText[] = u"Mở Cửa Sổ Riêng";
inline constexpr char16_t kExitTabText[] = u"Thoát";
