// One cloud tab on the tabs page: the live preview, the title with the menu button, the game and
// screen size, CPU and RAM, an optional red message line, and the row of "Mở Màn Hình", the
// on/off button and "Khởi Động Lại". The card keeps nothing of its own: its page hands it the
// tab, the `live` switch and the `busy` flag at every rebuild (setTab) and gets the user's
// choices through the three handlers. Its preview follows the same tab across rebuilds, so a
// page keeps one card per tab id.
#pragma once

#include <QWidget>

#include <functional>

#include "cloud/cloud_records.h"
#include "cloud/tab_card_rules.h"

class AccountController;
class AppButton;
class GradientButton;
class MenuPopup;
class PaintedButton;
class TabPreview;
class TabStatLine;
class TextBlock;

class CloudTabCard final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloudTabCard)

 public:
  explicit CloudTabCard(AccountController* account, QWidget* parent = nullptr);

  void setTab(const CloudTab& tab, bool live, bool busy);
  void setOnAction(std::function<void(CloudTabAction)> onAction) { m_onAction = std::move(onAction); }
  void setOnOpenScreen(std::function<void()> onOpenScreen) { m_onOpenScreen = std::move(onOpenScreen); }
  void setOnMenu(std::function<void(TabMenu)> onMenu) { m_onMenu = std::move(onMenu); }

  // The tab menu at the three-dot button; choosing an enabled entry passes it to onMenu,
  // dismissing the menu passes nothing.
  MenuPopup* showMenu();

  const CloudTab& tab() const { return m_tab; }
  bool isBusy() const { return m_busy; }
  TabPreview* preview() const { return m_preview; }
  GradientButton* openButton() const { return m_open; }
  AppButton* powerButton() const { return m_power; }
  AppButton* restartButton() const { return m_restart; }
  PaintedButton* menuButton() const { return m_menuButton; }
  TabStatLine* cpuLine() const { return m_cpu; }
  TabStatLine* ramLine() const { return m_ram; }
  TextBlock* titleText() const { return m_title; }
  TextBlock* subtitleText() const { return m_subtitle; }
  TextBlock* messageText() const { return m_message; }
  // The width of the button row now.
  int buttonRowWidth() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void apply();
  void layoutParts(int width);
  int innerWidth(int width) const { return width - 2 * kPad; }
  static constexpr int kPad = 14;

  CloudTab m_tab;
  bool m_live = false;
  bool m_busy = false;
  std::function<void(CloudTabAction)> m_onAction;
  std::function<void()> m_onOpenScreen;
  std::function<void(TabMenu)> m_onMenu;

  TabPreview* m_preview;
  TextBlock* m_title;
  PaintedButton* m_menuButton;
  TextBlock* m_subtitle;
  TabStatLine* m_cpu;
  TabStatLine* m_ram;
  TextBlock* m_message;
  GradientButton* m_open;
  AppButton* m_power;
  AppButton* m_restart;
};
