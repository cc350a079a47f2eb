// The play page's keypad: its KeypadController, the KeypadArea placed below or beside the game
// area, and the template name dialog (the arrange actions are on the page's toolbar). The
// page builds its body from a column and a row (the game area in the row) and hands both here;
// the keypad moves its area between them as it changes side. Keys reach the game through the
// page's KeyInput. UI thread only.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "play/keypad_controller.h"
#include "play/ui/keypad_view.h"

class PlayController;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

class PlayKeypad final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlayKeypad)

 public:
  // page is the play page (dialogs, toasts and focus); column holds the row, row the game area.
  PlayKeypad(QWidget* page, PlayController& play, QVBoxLayout* column, QHBoxLayout* row,
             KeypadWindow* window = nullptr);
  ~PlayKeypad() override;

  KeypadController& controller() { return *m_keypad; }
  KeypadArea* area() const { return m_area; }
  // The page got its services.
  void start();
  // Draws again from the game's settings and the arrange state.
  void refresh();
  void dispose(bool handedOver);

  // The page's commands.
  void toggleKeypad() { m_keypad->toggleKeypad(); }
  void enterArrangeMode() { m_keypad->enterArrangeMode(); }
  QFuture<void> leaveArrangeMode() { return m_keypad->leaveArrangeMode(); }
  void saveKeypadLayout() { m_keypad->saveKeypadLayout(); }
  QFuture<void> saveKeypadTemplate() { return m_keypad->saveKeypadTemplate(); }
  QFuture<bool> confirmDiscardLayout();

 private:
  // The area's height when it stands below the game.
  double belowHeight() const;

  QWidget* m_page;
  PlayController& m_play;
  QVBoxLayout* m_column;
  QHBoxLayout* m_row;
  std::unique_ptr<KeypadController> m_keypad;
  QPointer<KeypadArea> m_area;
  bool m_placedBeside = false;
};

// The name of a new keypad template (trimmed, not empty), or none when the dialog was closed
// without one.
QFuture<std::optional<QString>> askKeypadTemplateName(QWidget* context, const QList<KeypadTemplate>& templates);

inline constexpr char16_t kArrangeCancelText[] = u"Hủy";
inline constexpr char16_t kArrangeSaveText[] = u"Lưu";
inline constexpr char16_t kArrangeSaveTemplateText[] = u"Lưu Mẫu";
inline constexpr char16_t kDiscardLayoutTitle[] = u"Bỏ Thay Đổi?";
inline constexpr char16_t kDiscardLayoutMessage[] = u"Vị Trí Nút Vừa Đổi Chưa Được Lưu.";
inline constexpr char16_t kDiscardLayoutConfirm[] = u"Bỏ";
inline constexpr char16_t kTemplateDialogTitle[] = u"Lưu Mẫu Bàn Phím";
inline constexpr char16_t kTemplateNameHint[] = u"Nhập Tên Mẫu";
inline constexpr char16_t kTemplateExists[] = u"Đã Có Mẫu Tên Này — Lưu Sẽ Ghi Đè";
inline constexpr char16_t kTemplateForAll[] = u"Mẫu Dùng Được Cho Mọi Game";
inline constexpr char16_t kTemplateOverwrite[] = u"Ghi Đè";
inline constexpr int kTemplateNameMaxLength = 30;
