// The small controls of the cloud pages: the selectable tile of a list of choices, the field of
// one screen side in pixels, the round buttons and the status veil over a remote screen, and
// one row of a save card. Each shows what its owner gives it and reports presses back.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "kit/app_icons.h"
#include "kit/control_kit.h"

class QLineEdit;
class TextBlock;

// One choice of a list in which one is selected: the leading view (optional), the title in bold
// over the subtitle, each on one line, and a check mark. A tap anywhere runs the action; the
// tile never changes its own selection.
class ChoiceTile final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChoiceTile)

 public:
  ChoiceTile(QWidget* leading, bool selected, const QString& title, const QString& subtitle, KitAction onTap,
             QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  TextBlock* titleText() const { return m_title; }
  TextBlock* subtitleText() const { return m_subtitle; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool m_selected;
  TextBlock* m_title;
  TextBlock* m_subtitle;
  CheckMark* m_check;
};

// What a screen side field keeps of a text: its digits, at most three.
QString pixelFieldText(const QString& text);

// The field of one screen side: the label, centred digits with the suffix "Px", at most three
// digits (letters, signs and a fourth digit are dropped, also from pasted text). Every change
// of its text runs the change action.
class PixelField final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PixelField)

 public:
  PixelField(const QString& label, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
  QLineEdit* edit() const { return m_edit; }
  QString text() const;
  void setText(const QString& text);

 private:
  QLineEdit* m_edit;
  std::function<void(const QString&)> m_onChanged;
};

// A small round button over the remote screen; without an action it is drawn at half opacity
// and does nothing (its tooltip still shows).
class ScreenToolButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenToolButton)

 public:
  ScreenToolButton(AppIcon icon, const ButtonPalette& palette, const QString& tooltip, KitAction onPressed = {},
                   QWidget* parent = nullptr);
  double paintOpacity() const { return hasAction() ? 1.0 : 0.5; }
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  ButtonPalette m_palette;
};

// A dark veil over its whole area with, centred one under the other, a white spinner when busy
// (else the icon in white), the message in white and the extra button when given.
class ScreenStatusOverlay final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenStatusOverlay)

 public:
  ScreenStatusOverlay(AppIcon icon, const QString& message, QWidget* extraButton, bool busy, QWidget* parent = nullptr);
  bool isBusy() const { return m_busy; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  bool m_busy;
  int m_angle = 0;
  QWidget* m_iconBox;
};

// One row of a save card: the badge, the title in bold with the badge text after it, the lines
// in the secondary colour (one line each), then the trailing views.
class SaveInfoRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SaveInfoRow)

 public:
  SaveInfoRow(AppIcon icon, const QColor& accent, const QString& title, const QString& badge, const QStringList& lines,
              const QList<QWidget*>& trailing, QWidget* parent = nullptr);
};
