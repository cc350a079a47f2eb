// The shared control kit: the painted controls every screen is built from. Each control follows
// the process's theme (appTheme()) when it paints; only AppButton (hover, press) and the two
// animated controls (ToggleSwitch, CheckMark) hold state, every other one shows exactly the
// parameters its owner last set. Actions are optional callbacks: a control without its action
// is shown disabled (half opacity) and ignores clicks. Sizes are logical pixels.
#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "kit/app_icons.h"
#include "kit/kit_paint.h"

class QVariantAnimation;
class QVBoxLayout;
class QScrollArea;

using KitAction = std::function<void()>;

// The colours of an AppButton.
struct ButtonPalette {
  QColor accent, lightTop, lightBottom, lightContent, darkContent, highlightedContent;
  GradientStops highlighted;

  static ButtonPalette grey();
  static ButtonPalette green();
  static ButtonPalette orange();
  static ButtonPalette violet();
  static ButtonPalette red();
  // Caution that is not destructive (amber accent #F59E0B).
  static ButtonPalette amber();
};

// Base of the clickable painted controls: hover and press tracking, the click cursor while
// enabled, Space/Enter as a click when focused.
class PaintedButton : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PaintedButton)

 public:
  explicit PaintedButton(QWidget* parent = nullptr);
  void setOnPressed(KitAction action);
  bool hasAction() const { return bool(m_action); }
  bool isHovered() const { return m_hovered; }
  bool isPressed() const { return m_pressed; }
  // Runs the action as a click would (when the control accepts clicks).
  void click();

 protected:
  virtual bool acceptsClicks() const { return bool(m_action); }
  virtual void highlightChanged() { update(); }
  void refreshCursor();
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  KitAction m_action;
  bool m_hovered = false;
  bool m_pressed = false;
};

class GradientButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GradientButton)

 public:
  explicit GradientButton(QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setIcon(AppIcon icon);
  void setBusy(bool busy);
  void setGradient(const GradientStops& gradient);
  void setButtonHeight(int height);  // 36, 40 or 46
  bool isBusy() const { return m_busy; }
  const QString& label() const { return m_label; }
  bool isEffectivelyEnabled() const { return hasAction() && !m_busy; }
  double paintOpacity() const { return (isEffectivelyEnabled() || m_busy) ? 1.0 : 0.5; }
  QSize sizeHint() const override;

 protected:
  bool acceptsClicks() const override { return isEffectivelyEnabled(); }
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_label;
  AppIcon m_icon = AppIcon::None;
  bool m_busy = false;
  GradientStops m_gradient = accentGradient(QColor(0x16A34A));
  int m_height = 40;
  QVariantAnimation* m_spin = nullptr;
};

class AppButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AppButton)

 public:
  explicit AppButton(QWidget* parent = nullptr);
  AppButton(AppIcon icon, const QString& label, const ButtonPalette& palette, int height,
            QWidget* parent = nullptr);
  void setIcon(AppIcon icon);
  void setLabel(const QString& label);
  void setPalette(const ButtonPalette& palette);
  void setButtonHeight(int height);  // 36 or 46
  void setTip(const QString& tooltip) { setToolTip(tooltip); }
  const QString& label() const { return m_label; }
  bool isHighlighted() const { return hasAction() && (isHovered() || isPressed()); }
  bool isIconOnly() const { return m_label.isEmpty() && m_icon != AppIcon::None; }
  double paintOpacity() const { return hasAction() ? 1.0 : 0.5; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void highlightChanged() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon = AppIcon::None;
  QString m_label;
  ButtonPalette m_palette = ButtonPalette::grey();
  int m_height = 36;
  double m_highlight = 0;  // 0 normal, 1 highlighted; animated over 160 ms
  QVariantAnimation* m_anim = nullptr;
};

// The action row of every dialog: a grey cancel button and a gradient confirm button sharing
// the width, 10 px apart.
class DialogActions final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DialogActions)

 public:
  DialogActions(const QString& cancelLabel, const QString& confirmLabel, AppIcon confirmIcon,
                const QColor& colour, KitAction onCancel, KitAction onConfirm, QWidget* parent = nullptr);
  AppButton* cancelButton() const { return m_cancel; }
  GradientButton* confirmButton() const { return m_confirm; }

 private:
  AppButton* m_cancel;
  GradientButton* m_confirm;
};

enum class BrandKind { Apple, Google };

class BrandSignInButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BrandSignInButton)

 public:
  BrandSignInButton(BrandKind kind, const QString& label, QWidget* parent = nullptr);
  void setBusy(bool busy);
  double paintOpacity() const { return hasAction() ? 1.0 : 0.5; }
  QSize sizeHint() const override;

 protected:
  bool acceptsClicks() const override { return hasAction() && !m_busy; }
  void paintEvent(QPaintEvent* e) override;

 private:
  BrandKind m_kind;
  QString m_label;
  bool m_busy = false;
  QVariantAnimation* m_spin = nullptr;
};

// The Google mark on a square of side s (the shorter side of box).
void paintGoogleMark(QPainter& p, const QRectF& box);

// A full page's background gradient; the child fills it.
class PageBackground final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PageBackground)

 public:
  explicit PageBackground(QWidget* child = nullptr, QWidget* parent = nullptr);
  void setChild(QWidget* child);
  static GradientStops gradientFor(bool dark);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The placeholder of a game icon: the gradient chosen by the code-point sum of the name modulo
// 5 and the first letter of the trimmed name upper-cased ("?" when empty).
struct GameIconPlaceholder {
  GradientStops gradient;
  QString letter;
};
GameIconPlaceholder gameIconPlaceholder(const QString& name);

class GameIcon final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameIcon)

 public:
  GameIcon(const QString& name, const QByteArray& iconBytes, int size, QWidget* parent = nullptr);
  void setGame(const QString& name, const QByteArray& iconBytes);
  // True when the bytes decoded into an image (within the decoder's size limit).
  bool showsImage() const { return !m_image.isNull(); }
  QSize sizeHint() const override { return {m_size, m_size}; }
  // Paints a game icon of that size at rect (also used by list delegates).
  static void paint(QPainter& p, const QRectF& rect, const QString& name, const QImage& image);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_name;
  QImage m_image;
  int m_size;
};

class IconBadge final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(IconBadge)

 public:
  IconBadge(AppIcon icon, const QColor& colour, int size, QWidget* parent = nullptr);
  void setIcon(AppIcon icon, const QColor& colour);
  QSize sizeHint() const override { return {m_size, m_size}; }
  static void paint(QPainter& p, const QRectF& rect, AppIcon icon, const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  QColor m_colour;
  int m_size;
};

// A titled group of rows: an icon badge and a bold title over a card that holds the rows.
class SectionCard final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionCard)

 public:
  // An invalid colour takes the theme's primary colour.
  SectionCard(const QString& title, AppIcon icon, const QColor& colour = QColor(),
              QWidget* parent = nullptr);
  void addRow(QWidget* row);
  QWidget* card() const { return m_card; }

 private:
  QWidget* m_card;
  QVBoxLayout* m_rows;
};

// A settings row: badge, title and subtitle, and below them the control at full width.
class SettingRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SettingRow)

 public:
  SettingRow(AppIcon icon, const QColor& colour, const QString& title, const QString& subtitle,
             QWidget* control, QWidget* parent = nullptr);
};

struct SelectorOption {
  QVariant value;
  QString label;
};

// A grid of option chips, `columns` per row (default: all in one row).
class OptionSelector final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(OptionSelector)

 public:
  explicit OptionSelector(QWidget* parent = nullptr);
  void setOptions(const QList<SelectorOption>& options, int columns = 0);
  void setCurrent(const QVariant& value);
  void setOnChanged(std::function<void(const QVariant&)> onChanged) { m_onChanged = std::move(onChanged); }
  int columns() const;
  int rows() const;
  // Chip rectangle of option i for the current width.
  QRectF chipRect(int index) const;
  int selectedIndex() const;
  // For the screen probe (shell/ui/ui_probe.h): the chips by label.
  Q_INVOKABLE QVariantList probeItems() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QList<SelectorOption> m_options;
  int m_columns = 0;
  QVariant m_current;
  std::function<void(const QVariant&)> m_onChanged;
  int m_shownSelected = -1;   // the chip whose colours are animating in
  int m_previousSelected = -1;
  double m_fade = 1;
  QVariantAnimation* m_anim = nullptr;
};

class StatusPill final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StatusPill)

 public:
  StatusPill(const QString& label, const QColor& colour, AppIcon icon = AppIcon::None,
             bool dot = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QString& label() const { return m_label; }
  // For views that paint many pills themselves (the games tab's tiles, the running cards).
  static constexpr int kHeight = 24;
  static double widthFor(const QString& label, AppIcon icon, bool dot);
  static void paint(QPainter& p, const QRectF& box, const QString& label, const QColor& colour, AppIcon icon, bool dot);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_label;
  QColor m_colour;
  AppIcon m_icon;
  bool m_dot;
};

// The centred block of an empty or failed list: a green square with the icon, the title, the
// message and an optional action below; it scrolls when its area is lower than the block.
class EmptyStatePanel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EmptyStatePanel)

 public:
  EmptyStatePanel(AppIcon icon, const QString& title, const QString& message, QWidget* action = nullptr,
            QWidget* parent = nullptr);

 private:
  QScrollArea* m_scroll;
};

// The on/off switch. It shows the value its owner gives; a click asks for the opposite value.
class ToggleSwitch final : public QAbstractButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ToggleSwitch)

 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return isChecked(); }
  void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
  double thumbPosition() const { return m_pos; }  // 0 left .. 1 right
  QSize sizeHint() const override { return {44, 26}; }

 protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  std::function<void(bool)> m_onChanged;
  double m_pos = 0;
  QVariantAnimation* m_anim;
};

// A list row ending in a switch; a click anywhere on the row asks for the opposite value.
class SwitchRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SwitchRow)

 public:
  SwitchRow(AppIcon icon, const QColor& colour, const QString& title, const QString& subtitle,
            QWidget* parent = nullptr);
  void setValue(bool value) { m_switch->setValue(value); }
  void setOnChanged(std::function<void(bool)> onChanged);
  ToggleSwitch* toggle() const { return m_switch; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  ToggleSwitch* m_switch;
  std::function<void(bool)> m_onChanged;
};

class CheckMark final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CheckMark)

 public:
  CheckMark(bool checked, int size, QWidget* parent = nullptr);
  void setChecked(bool checked);
  bool isChecked() const { return m_checked; }
  QSize sizeHint() const override { return {m_size, m_size}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool m_checked;
  int m_size;
  double m_t;  // 0 unchecked .. 1 checked
  QVariantAnimation* m_anim;
};

// "99+" from 100 up, else the count.
QString countBadgeText(int count);

class CountBadge final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CountBadge)

 public:
  explicit CountBadge(int count, const QColor& border = QColor(), QWidget* parent = nullptr);
  void setCount(int count);
  QString text() const { return countBadgeText(m_count); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_count;
  QColor m_border;
};

// The header row of a full page: the application's mark, title over subtitle, trailing controls.
class TitledSection final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TitledSection)

 public:
  TitledSection(const QString& title, const QString& subtitle, const QList<QWidget*>& trailing,
                QWidget* parent = nullptr);
};

// A stack of pages where a pushed page covers the previous one; the back button pops it.
class PageStack final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PageStack)

 public:
  explicit PageStack(QWidget* parent = nullptr);
  void push(QWidget* page);
  // Removes and deletes the top page; false when only the first page is left.
  bool pop();
  // The user's back action: the top page's back guard when it has one and takes it (a step
  // inside the page), else pop().
  bool back();
  // A guard that returns true when it handled the back action itself.
  static void setBackGuard(QWidget* page, std::function<bool()> guard);
  // The page fades in over inMs when pushed and out over outMs when popped (opacity only, no
  // slide); other pages change at once. Set before the push.
  static void setPageFade(QWidget* page, int inMs, int outMs);
  bool canPop() const;
  int depth() const;
  QWidget* top() const;
  // The nearest stack above w.
  static PageStack* of(const QWidget* w);

 Q_SIGNALS:
  void changed();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Cross-fades from what the stack showed (a still picture laid over the new top page) over ms.
  void fadeFrom(const QPixmap& before, int ms);

  class QStackedWidget* m_stack;
  QPointer<QWidget> m_fade;
};

// The leading control of a pushed page's top bar: back one page when there is one.
class BackArrowButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BackArrowButton)

 public:
  explicit BackArrowButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
};
