// The bar at the top of the play page in the main window, and in any window while the keypad is
// being arranged. Normal form: back, the running-game tabs, the keypad toggle and the "⋮" play
// menu. Arrange form: "Hủy", the title and hint, "Lưu Mẫu" and "Lưu". It keeps no state: the page
// builds it again from its own.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "play/play_chrome.h"
#include "kit/control_kit.h"

class ChoicePopup;
class ToolIconButton;

struct PlayToolbarActions {
  KitAction back;
  std::function<void(PlayMenu)> run;
  // Arrange form only.
  KitAction cancelArrange;
  KitAction saveTemplate;
  KitAction saveLayout;
};

class PlayToolbar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlayToolbar)

 public:
  // tabs: the running-game tabs (the bar takes it), or null.
  PlayToolbar(bool arranging, bool keypadShown, QWidget* tabs, PlayToolbarActions actions, QWidget* parent = nullptr);
  bool isArrangeForm() const { return m_arranging; }
  ToolIconButton* backButton() const { return m_back; }
  ToolIconButton* keypadButton() const { return m_keypad; }
  ToolIconButton* moreButton() const { return m_more; }
  QWidget* tabs() const { return m_tabs; }
  // Opens the "⋮" menu as its button does.
  ChoicePopup* openMenu();
  QSize sizeHint() const override { return {400, kHeight}; }
  static constexpr int kHeight = 38;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool m_arranging;
  PlayToolbarActions m_actions;
  ToolIconButton* m_back = nullptr;
  ToolIconButton* m_keypad = nullptr;
  ToolIconButton* m_more = nullptr;
  QWidget* m_tabs = nullptr;
};

inline constexpr char16_t kBackTip[] = u"Quay Lại";
inline constexpr char16_t kShowKeypadText[] = u"Hiện Bàn Phím";
inline constexpr char16_t kHideKeypadText[] = u"Ẩn Bàn Phím";
inline constexpr char16_t kMoreTip[] = u"Thêm";
inline constexpr char16_t kCancelArrangeTip[] = u"Hủy";
inline constexpr char16_t kArrangeTitle[] = u"Sắp Xếp Bàn Phím";
inline constexpr char16_t kArrangeHint[] = u"Kéo Nút Thả Vào Ô Bất Kỳ";
inline constexpr char16_t kSaveTemplateText[] = u"Lưu Mẫu";
inline constexpr char16_t kSaveLayoutText[] = u"Lưu";
