// The size controls that the windows' bars and menus share: the resource bar along the bottom
// of a window (StatsBar), the game-screen size fields (ScreenSizePanel), the screen-size
// submenu and its dialog. Sizes below 400 x 300 are refused; above 8192 they are clamped.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "base/app_clock.h"
#include "kit/menu_model.h"
#include "startup/window_calls.h"

class QLineEdit;
class QLabel;
class QHBoxLayout;
class AppButton;
class TextBlock;

// "—" before the first answer; CPU with one decimal below 10, else none; RAM in whole MiB.
QString cpuFigure(const std::optional<ProcessFigures>& stats);
QString ramFigure(const std::optional<ProcessFigures>& stats);

// Parses the two texts (trimmed) as a screen size: (min(w, 8192), min(h, 8192)) when w >= 400
// and h >= 300, else none.
std::optional<QSize> parseScreenSize(const QString& width, const QString& height);
inline constexpr int kMinScreenWidth = 400, kMinScreenHeight = 300, kMaxScreenSide = 8192;
QString screenSizeErrorText();

class StatsBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StatsBar)

 public:
  explicit StatsBar(QWidget* parent = nullptr);
  // The view at the right end (owned by the bar; replaces the previous one).
  void setChild(QWidget* child);
  QWidget* child() const { return m_child; }
  QString cpuText() const { return cpuFigure(m_stats); }
  QString ramText() const { return ramFigure(m_stats); }
  QSize sizeHint() const override { return {400, 28}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void query();
  void placeChild();

  QPointer<QWidget> m_child;
  std::optional<ProcessFigures> m_stats;
  std::unique_ptr<TimerHandle> m_timer;
};

class ScreenSizePanel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenSizePanel)

 public:
  ScreenSizePanel(std::optional<QSize> size, bool showTitle,
                  std::function<void(int, int)> onSubmit, QWidget* parent = nullptr);
  // Another size: fields without focus take its values.
  void setSize(std::optional<QSize> size);
  std::optional<QSize> size() const { return m_size; }
  bool isDirty() const;
  bool isWide() const { return m_wide; }
  void submit();
  QLineEdit* widthField() const { return m_width; }
  QLineEdit* heightField() const { return m_height; }
  AppButton* okButton() const { return m_ok; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void refresh();

  std::optional<QSize> m_size;
  bool m_showTitle;
  std::function<void(int, int)> m_onSubmit;
  bool m_wide = true;
  TextBlock* m_title;
  TextBlock* m_widthLabel;
  TextBlock* m_heightLabel;
  TextBlock* m_times;
  QLineEdit* m_width;
  QLineEdit* m_height;
  AppButton* m_ok;
};

// The "Cỡ Màn Game" submenu: automatic size, or a fixed one entered in the dialog. The dialog is
// filled with the fixed size, else current, else 240 x 320, each brought into the range it
// accepts (400 x 300 up to 8192): current is the size a fixed size would be measured in (the
// game area in logical px), so what it shows is what it checks.
// dialogSize, when given, is what the dialog starts from in place of fixed and current.
MenuEntry buildScreenSizeMenu(QWidget* context, std::function<void(std::optional<QSize>)> apply,
                              std::optional<QSize> fixed, std::optional<QSize> current = std::nullopt,
                              std::optional<QSize> dialogSize = std::nullopt);

// The dialog that asks for a width and a height; completes with the size, or none when cancelled.
QFuture<std::optional<QSize>> showScreenSizeDialog(QWidget* context, QSize initial);
