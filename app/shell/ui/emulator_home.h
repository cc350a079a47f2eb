// EmulatorHome: the home of the emulator window (--emulator), which plays one .jar at a time.
// Without a game it shows the drop screen (top bar, pick area, screen-size bar); with one, that
// game's standalone play page, made afresh for every load (keyed by the game id and a change
// counter). Files dropped on the window or handed over by the runner reach openFile through the
// window coordinator; one open runs at a time and a second one while it runs is ignored. Loading
// a game stops the previous one and makes it this window's game in the heartbeat, so other
// windows see where it runs. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "library/game_entry.h"
#include "kit/menu_model.h"
#include "play/ui/screen_size_controls.h"

class AppServices;
class JarImporter;
class PlayPage;
class QVBoxLayout;
class StatsBar;
class TopBar;

// What the emulator's play page may do without leaving the window.
struct EmulatorCallbacks {
  std::function<QFuture<void>()> closeFile;                     // back to the drop screen
  std::function<QFuture<void>()> openFile;                      // pick a .jar and open it
  std::function<void(const GameEntry& entry, bool force)> showGame;  // openGameUnlessElsewhere
};

class EmulatorHome final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EmulatorHome)

 public:
  // services may be null: the home then looks them up in its scope on first use.
  explicit EmulatorHome(AppServices* services, QWidget* parent = nullptr);
  ~EmulatorHome() override;

  // The nearest home above w (the play page's menus find their callbacks there).
  static EmulatorHome* of(const QWidget* w);
  const EmulatorCallbacks& callbacks();

  // Installs the open-file handler and opens the pending first file (after the first frame).
  void attach();
  // Imports or finds the game and shows it; ignored while another open runs.
  QFuture<void> openFile(QString path);
  // Makes the game (or none) the current one.
  QFuture<void> showGame(std::optional<GameEntry> entry);
  // Another window asked this one to close: a game shown goes (back to the drop screen; the
  // heartbeat written after its session stopped no longer lists it) and the window stays; true
  // then. False without a game: the window may close.
  bool letGameGo();
  // The current game again only brings the window forward (unless forced); a game another
  // window runs is shown there.
  void openGameUnlessElsewhere(const GameEntry& entry, bool force);
  // Lets the user pick one .jar and opens it.
  QFuture<void> pickAndOpenJar();

  const std::optional<QString>& currentGameId() const { return m_currentId; }
  int changeCounter() const { return m_counter; }
  bool isOpening() const { return m_opening; }
  // The shown play page, or null on the drop screen.
  PlayPage* playPage() const;
  QWidget* dropScreen() const { return m_drop.data(); }
  TopBar* topBar() const;
  // The drop screen's screen-size panel (null while a game is shown).
  ScreenSizePanel* dropSizePanel() const { return m_sizePanel.data(); }
  // The drop screen's menus and actions as the top bar shows them.
  QList<AppMenu> dropMenus();
  QList<MenuAction> dropActions();

 Q_SIGNALS:
  // The current game or the shown view changed.
  void shownChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The drop screen's panel shows the window's view size less the bottom bar.
  void showViewSize();
  bool ensureServices();
  void rebuild();
  void rebuildTopBar();
  QWidget* buildDropScreen();
  JarImporter* importer();

  AppServices* m_services = nullptr;
  std::optional<QString> m_currentId;
  int m_counter = 0;
  bool m_opening = false;
  bool m_attached = false;
  std::optional<EmulatorCallbacks> m_callbacks;
  QVBoxLayout* m_column;
  QPointer<PlayPage> m_page;
  QPointer<QWidget> m_drop;
  QPointer<TopBar> m_topBar;
  QPointer<StatsBar> m_statsBar;
  QPointer<ScreenSizePanel> m_sizePanel;
  struct Import;
  std::unique_ptr<Import> m_import;
};

inline constexpr char16_t kEmulatorTitle[] = u"Zir Uvi Zev";
inline constexpr char16_t kDropTitle[] = u"Kéo File .Jar Vào Đây";
inline constexpr char16_t kDropHint[] = u"Hoặc Bấm Để Chọn File";
inline constexpr char16_t kNoRecentText[] = u"Chưa Mở Game Nào";

// The recent list of the File menu: library games with a last-played time, newest first, at
// most 8.
QList<GameEntry> recentGames(const QList<GameEntry>& games);
