// The game settings page ("Cài Đặt Game") of one library game: screen size, resolution or scale
// mode, frame rate, the keypad (its own page), sound, and deleting the game's saved data. Every
// change is stored at once through LibraryStore::setGameSettings and comes back through the
// store's notification; the page holds no state of its own and never restarts a game (the play
// page that opened it compares the settings when it closes: openGameSettingsForPlay).
#pragma once

#include <QFuture>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

#include "library/game_entry.h"
#include "play/saved_data.h"
#include "play/ui/page_kit.h"

class AppServices;
class PlayController;

class GameSettingsPage final : public SubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameSettingsPage)

 public:
  explicit GameSettingsPage(QString gameId, QWidget* parent = nullptr);
  ~GameSettingsPage() override;
  const QString& gameId() const { return m_gameId; }
  void save(const GameSettings& settings);
  void chooseScreenSize(const QString& choice);
  // Tests: the other windows deleting looks at (default: the window coordinator's).
  void setOtherWindows(OtherGameWindows windows) { m_windows = std::move(windows); }
  std::optional<OtherGameWindows> otherWindows() const { return m_windows; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();

  QString m_gameId;
  QPointer<AppServices> m_services;
  std::optional<OtherGameWindows> m_windows;
};

// "Cỡ Màn Tự Chọn": two whole numbers, each clamped to 96..8192; none on "Hủy", on a dismissal
// and when a field is not a whole number.
QFuture<std::optional<QSize>> askScreenSize(QWidget* context, int width, int height);

// Asks, then stops the game (here and in another window) and deletes its saved data, with the
// outcome's toast while context is shown.
QFuture<void> confirmDeleteSavedData(QWidget* context, AppServices* services, const GameEntry& game,
                                     std::optional<OtherGameWindows> windows = std::nullopt);

// Pushes the page over the window that shows context; completes when it closed.
QFuture<void> openGameSettingsPage(QWidget* context, const QString& gameId);
// From a play page: the page for its game; when it closed, the game restarts for a new size or
// frame rate or resizes for a new resolution, and the focus goes back to context (the game).
QFuture<void> openGameSettingsForPlay(QWidget* context, PlayController& controller);

inline constexpr char16_t kGameSettingsTitle[] = u"Cài Đặt Game";
inline constexpr char16_t kDeleteFailedToast[] = u"Không Xóa Được Dữ Liệu — Thử Lại Sau";
inline constexpr char16_t kNoSavedDataToast[] = u"Game Chưa Có Dữ Liệu Lưu";
