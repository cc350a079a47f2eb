// RunningGamesPage: the main window's "running" tab. It lists the games this window keeps
// running in the background (RunningGames) and the dedicated game windows of the other processes
// (the coordinator's live heartbeats), as a grid of cards with live thumbnails or as a plain list.
// A card brings its game forward (the play page, or the other window) and stops it; "Đóng Hết"
// stops them all. While the grid is on screen (tab selected, application in front, home not
// covered by a play page) the background games of this window draw with their sound off, so the
// thumbnails move; otherwise they are invisible. The game in front is never touched, and a game
// that was never made visible is not made invisible either. UI thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "library/game_entry.h"
#include "startup/instance_registry.h"

class AppServices;
class PageStack;
class QScrollArea;
class QVBoxLayout;
class RunningViewToggle;

// The grid's measures for the width and height it is given (logical px).
struct RunningGridMetrics {
  double footer = 46;  // a card's footer height
  int columns = 2;
  double thumbWidth = 0;
  double maxThumbHeight = 96;
};
RunningGridMetrics runningGridMetrics(double width, double height, double textScale = 1.0);
// A local game's height / width clamped to 0.5..2.0; 1 when a side is not positive.
double runningThumbAspect(QSize screenSize);
// The thumbnail height of a row from the aspects of its items.
double runningRowThumbHeight(const RunningGridMetrics& m, const QList<double>& aspects);

class RunningGamesPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunningGamesPage)

 public:
  // services may be null: the page then looks them up in its scope when first shown.
  explicit RunningGamesPage(AppServices* services, QWidget* parent = nullptr);
  ~RunningGamesPage() override;

  // True while the running tab is the home's selected tab.
  void setActive(bool active);
  bool isActive() const { return m_active; }
  // Computes live from the active, background, covered and view state and applies it.
  bool isLive();
  void applyLiveView(bool live);
  bool lastLive() const { return m_lastLive; }

  struct LocalGame {
    GameEntry entry;
    QString gameId;
  };
  struct WindowGame {
    GameEntry entry;
    InstanceRecord record;
  };
  QList<LocalGame> localGames() const;
  QList<WindowGame> windowGames() const;
  // The shown view's root (empty state, grid scroll or list scroll), for tests.
  QWidget* body() const { return m_body; }
  RunningViewToggle* viewToggle() const { return m_toggle; }

  // "Đóng Hết": every listed game window is asked to close and forgotten, then every game of
  // this window stops.
  void closeAll();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool ensureServices();
  void scheduleRebuild();
  void rebuild();
  void followStack();
  bool coveredByRoute() const;
  QWidget* buildGrid(const QList<LocalGame>& local, const QList<WindowGame>& windows);
  QWidget* buildList(const QList<LocalGame>& local, const QList<WindowGame>& windows);
  QWidget* buildEmpty();
  void openLocal(const QString& gameId);
  bool hasUpdate(const GameEntry& entry) const;

  AppServices* m_services = nullptr;
  bool m_listening = false;
  bool m_active = false;
  bool m_lastLive = false;
  bool m_rebuildPending = false;
  QPointer<PageStack> m_stack;
  QVBoxLayout* m_column;
  RunningViewToggle* m_toggle;
  QWidget* m_body = nullptr;
  QList<QPointer<QWidget>> m_thumbs;  // the grid's thumbnails
};

inline constexpr char16_t kRunningTitle[] = u"Game Đang Chạy";
inline constexpr char16_t kRunningEmptyTitle[] = u"Chưa Có Game Nào Đang Chạy";
inline constexpr char16_t kRunningEmptyText[] =
    u"Mở Game Ở Kho Game — Bấm Quay Lại Thì Game Vẫn Chạy Nền Và Hiện Ở Đây";
inline constexpr char16_t kExitGameTip[] = u"Thoát Game";
inline constexpr char16_t kCloseWindowTip[] = u"Đóng Cửa Sổ";
inline constexpr char16_t kOwnWindowPill[] = u"Cửa Sổ Riêng";
inline constexpr char16_t kOpenWindowHint[] = u"Bấm Để Mở Cửa Sổ";
inline constexpr char16_t kRunningPill[] = u"Đang Chạy";
inline constexpr char16_t kPausedHiddenPill[] = u"Tạm Dừng Khi Ẩn App";
inline constexpr char16_t kUpdatePill[] = u"Có Bản Mới";
// "Đóng Hết <n> Game".
QString closeAllGamesLabel(int count);
