// The views that take the place of the game in the play page's special states: the cover of a
// sleeping game, the failed start, the game that ended by itself (with the main window's 5 s
// countdown back to the library), and the frames-per-second badge over the picture. Each is
// given its actions by the page and keeps no decision of its own.
#pragma once

#include <optional>

#include <QWidget>

#include <functional>
#include <memory>

#include "base/app_clock.h"

class AppButton;
class QVBoxLayout;

// An opaque very dark blue cover: a tap anywhere runs the tap action; wheel turns stop here.
class SleepOverlay final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SleepOverlay)

 public:
  explicit SleepOverlay(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  std::function<void()> m_onTap;
};

// A black view with its content in a centred column.
class PlayStateView : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlayStateView)

 public:
  explicit PlayStateView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void addIcon(int icon, QColor colour);
  void addText(const QString& text, double px, int weight, QColor colour);
  void addButton(QWidget* button, int width);
  void finish();
  QVBoxLayout* m_column;
};

class GameOpenError final : public PlayStateView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameOpenError)

 public:
  // detail: a short line under the error (what the game's log says failed).
  GameOpenError(const QString& error, std::function<void()> onRetry, QWidget* parent = nullptr,
                const std::optional<QString>& detail = std::nullopt);
};

// The plain notice of a game that is no longer in the library.
class GameGoneView final : public PlayStateView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameGoneView)

 public:
  explicit GameGoneView(const QString& text, QWidget* parent = nullptr);
};

// "Game Đã Thoát" with "Chơi Lại" and, in the main window, "Kho Game - 5s" counting down to 1
// (ticks through appClock) before it leaves by itself; in a game window "Đóng Cửa Sổ".
class GameExitedPage final : public PlayStateView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameExitedPage)

 public:
  GameExitedPage(std::function<void()> onRestart, std::function<void()> onLeave, bool standalone,
                 QWidget* parent = nullptr);
  ~GameExitedPage() override;
  int secondsLeft() const { return m_seconds; }
  bool isCounting() const { return m_timer && m_timer->isActive(); }
  QString leaveLabel() const;

 private:
  void tick();
  void stop();

  std::function<void()> m_onRestart;
  std::function<void()> m_onLeave;
  bool m_standalone;
  int m_seconds = 5;
  AppButton* m_leave;
  std::unique_ptr<TimerHandle> m_timer;
};

// White bold figures on half-transparent black, the bottom-right corner rounded. The page keeps
// a strip of its height above the game picture for it, so it covers none of the game's own
// drawing (games put their score and soft-key texts in the corners).
inline constexpr int kFpsBadgeHeight = 20;
class FpsBadge final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FpsBadge)

 public:
  explicit FpsBadge(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return m_text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_text;
};

inline constexpr char16_t kOpenErrorTitle[] = u"Không Mở Được Game";
inline constexpr char16_t kRetryText[] = u"Thử Lại";
inline constexpr char16_t kExitedTitle[] = u"Game Đã Thoát";
inline constexpr char16_t kReplayText[] = u"Chơi Lại";
inline constexpr char16_t kCloseWindowText[] = u"Đóng Cửa Sổ";
inline constexpr char16_t kBackToLibraryText[] = u"Kho Game - ";
inline constexpr char16_t kAsleepTitle[] = u"Đang Ngủ";
inline constexpr char16_t kAsleepHint[] = u"Click Hoặc Bấm Phím Để Chơi Tiếp";
