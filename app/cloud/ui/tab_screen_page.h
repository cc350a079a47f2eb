// The remote screen page of a cloud tab: the tab's screen scaled to fit (nearest pixel) with the
// optional statistics badge, played with the mouse, the PC keys and the on-screen phone keypad;
// the bar restarts or stops the tab and shows or hides the keypad. The session with the tab is
// TabScreenSession; this page only draws it and hands it the user's input. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "cloud/cloud_records.h"
#include "cloud/tab_screen_session.h"
#include "cloud/ui/cloud_controls.h"
#include "play/keypad_controller.h"

class AccountController;
class KeypadGrid;
class QBoxLayout;
class QGridLayout;
class QScrollArea;
class TextBlock;

// The picture, scaled to fit and centred, taking the pointer.
class TabScreenView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabScreenView)

 public:
  explicit TabScreenView(TabScreenSession& session, QWidget* parent = nullptr);
  // The picture's box in the view; empty without a picture to draw.
  QRectF pictureRect() const;
  double scale() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QPoint framebufferPoint(QPointF viewPos) const;
  TabScreenSession& m_session;
};

class TabScreenPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabScreenPage)

 public:
  TabScreenPage(AccountController* account, const CloudTab& tab, QWidget* parent = nullptr);
  // For tests: a session of their own (its opener and actions).
  TabScreenPage(std::unique_ptr<TabScreenSession> session, QWidget* parent = nullptr);
  ~TabScreenPage() override;
  const QString& tabId() const { return m_tabId; }
  TabScreenSession& session() { return *m_session; }
  TabScreenView* screenView() const { return m_view; }
  bool keypadShown() const { return m_keypadShown; }
  bool keypadBeside() const { return m_keypadBeside; }
  // How much the window was enlarged for the keypad.
  const std::optional<KeypadGrowth>& windowGrowth() const { return m_growth; }
  void setKeypadShown(bool shown);
  KeypadGrid* keypad() const { return m_keypad; }
  QScrollArea* keypadSideColumn() const { return m_keypadSide; }
  ScreenStatusOverlay* overlay() const { return m_overlay; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void build();
  void rebuild();
  void confirmAction(CloudTabAction action);
  void placeKeypad();
  void setKeypadBeside(bool beside);
  void shrinkWindow();

  QString m_tabId;
  std::unique_ptr<TabScreenSession> m_session;
  bool m_started = false;
  bool m_keypadShown = false;
  bool m_keypadBeside = false;
  int m_keypadSerial = 0;
  std::optional<KeypadGrowth> m_growth;
  // The window growth rules of the play page's keypad, used for sizing only.
  std::unique_ptr<KeypadController> m_sizer;
  QBoxLayout* m_body = nullptr;
  TextBlock* m_subtitle = nullptr;
  ScreenToolButton* m_stop = nullptr;
  ScreenToolButton* m_restart = nullptr;
  ScreenToolButton* m_keypadToggle = nullptr;
  ScreenToolButton* m_keypadHide = nullptr;
  QWidget* m_area = nullptr;
  QGridLayout* m_areaGrid = nullptr;
  TabScreenView* m_view = nullptr;
  QPointer<ScreenStatusOverlay> m_overlay;
  QString m_overlayKey;
  QWidget* m_keypadPanel = nullptr;
  // The keypad's column at the side: it scrolls when the keypad is taller than the window.
  QScrollArea* m_keypadSide = nullptr;
  KeypadGrid* m_keypad = nullptr;
};
