// PlayPage: the page that plays one library game, in the main window (pushed over the home) or
// as the whole of a game's own window or the emulator window. Until the play chrome exists, its
// body is the game area alone: the canvas, the built-in screen layer over it, the sleep cover,
// and in place of the game the starting, open-error, exited and gone views. The page's rules
// live in its PlayController; the page feeds it the layout, keys, wheel, pointer and focus and
// rebuilds when it changes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "play/play_chrome.h"
#include "play/play_controller.h"
#include "play/ui/game_area.h"
#include "play/ui/game_picker.h"
#include "play/ui/play_states.h"
#include "play/ui/screen_size_controls.h"
#include "kit/menu_model.h"

class AppServices;
class FpsBadge;
class GameCanvas;
class GamePicker;
class PlatformJarPicker;
class StatsBar;
class NativeScreenLayer;
class PlayKeypad;
class QLabel;

class PlayPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlayPage)

 public:
  // services may be null: the page then looks them up in its scope when first shown.
  PlayPage(AppServices* services, QString gameId, bool standalone, PlayPlace place = {}, bool emulator = false,
           QWidget* parent = nullptr);
  ~PlayPage() override;

  PlayController& controller() { return *m_controller; }
  GameCanvas* canvas() const { return m_canvas; }
  NativeScreenLayer* screenLayer() const { return m_layer; }
  QWidget* gameArea() const { return m_area; }
  // The view that shows instead of the game ("open error", "exited", "gone"), or null.
  QWidget* stateView() const { return m_stateView; }
  QWidget* sleepCover() const { return m_sleepCover; }
  // The on-screen keypad with its arrange mode.
  PlayKeypad& keypad() { return *m_keypad; }

  bool keypadShown() const;
  bool isArranging() const;

  // Toolbar, menus and commands.
  void runAction(PlayMenu action);
  void onBack();
  void toolbarBack();
  QList<MenuAction> keypadMenuItems();
  QList<AppMenu> windowMenus();
  void toggleKeypad();
  void openGameSettings();
  void openKeypadSettings();
  void openKeyMapping();
  void enterArrangeMode();
  QFuture<void> openJar();
  void openRecentGame(const GameEntry& entry);
  void focusGame();
  // Tests choose the files "Mở File .Jar" gets (null: the platform's dialog).
  void setJarPickerForTesting(PlatformJarPicker* picker) { m_jarPicker = picker; }
  QWidget* topBar() const { return m_top; }
  GamePicker* gamePicker() const { return m_picker; }
  FpsBadge* fpsBadge() const { return m_fps; }
  StatsBar* statsBar() const { return m_statsBar; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ensureStarted();
  void rebuild();
  void placeArea();
  bool routeKey(QKeyEvent* e);
  QWidget* makeStateView(PlayController::View view);
  void setUpChrome();
  void rebuildChrome();
  void setGameRowStretch(int stretch);
  void rebuildTop();
  QString topKey() const;

  std::unique_ptr<PlayController> m_controller;
  GameArea* m_area;
  GameCanvas* m_canvas;
  NativeScreenLayer* m_layer;
  PlayKeypad* m_keypad;
  QPointer<QWidget> m_stateView;
  PlayController::View m_shownView = PlayController::View::Starting;
  QString m_shownError;
  QPointer<QWidget> m_sleepCover;
  bool m_hooked = false;
  // The height of the canvas's soft keys at the last placing of the area, -1 before it.
  int m_placedBar = -1;

  // Chrome.
  QPointer<QWidget> m_top;
  QString m_topKey;
  int m_outsideChanges = 0;
  bool m_chromePending = false;
  bool m_chromeWired = false;
  QPointer<GamePicker> m_picker;
  QList<QPointer<QWidget>> m_hiddenForPicker;
  QPointer<FpsBadge> m_fps;
  bool m_fpsStrip = false;  // the game area keeps the badge's strip
  QPointer<StatsBar> m_statsBar;
  PlatformJarPicker* m_jarPicker = nullptr;
};

// The application-side gate of opening a library game in this window: a game that another live
// window runs is shown there (that window is focused, the info toast "Game Đang Mở Ở Cửa Sổ
// Riêng") and false is answered; a stale heartbeat asks for a rescan and passes.
bool openGameGate(QWidget* context, const GameEntry& entry);
inline constexpr char16_t kGameOpenElsewhereToast[] = u"Game Đang Mở Ở Cửa Sổ Riêng";

// The page of a dedicated game window (the root's play page).
QWidget* makeStandalonePlayPage(const QString& gameId);
