// The small controls of the cloud pages: the selectable tile of a list of choices and the box of
// a card's tiles, the field of one screen side in pixels and the pair of them for a screen size,
// a page's main action, the round buttons and the status veil over a remote screen, and one row
// of a save card. Each shows what its owner gives it and reports presses back. Also the text
// a page shows of a failed call, and the loads of a page of which only the newest is applied.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "base/coroutine.h"
#include "kit/app_icons.h"
#include "kit/control_kit.h"

class QHBoxLayout;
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

// The box of a card's choice tiles, one under the other, inset from the card's edge; its layout
// takes the tiles.
QWidget* makeChoiceBox(QWidget* card);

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

// A screen size's two fields side by side, "Rộng" × "Cao" (named width and height), in parent;
// each runs onChanged on every change of its text. The row goes into the owner's layout.
struct ScreenSizeFields {
  QHBoxLayout* row;
  PixelField* width;
  PixelField* height;
};
ScreenSizeFields makeScreenSizeFields(const std::function<void(const QString&)>& onChanged, QWidget* parent);

// A page's main action: the gradient button, 46 px high, with its label and icon.
GradientButton* makePageActionButton(const QString& label, AppIcon icon, QWidget* parent = nullptr);

// What a page says of a failed call: the service's own message in Title Case, or the generic
// text of any other failure.
QString cloudFailureText(const std::exception_ptr& error);

// The loads of one page's data, of which only the newest asked for is applied: an older load that
// ends after a newer one was asked for is dropped, answer or failure, so a slow older answer never
// replaces a newer one. Counts the loads that have not ended.
class NewestLoad {
 public:
  int running() const { return m_running; }
  // A load begins; its ticket tells at its end whether it is still the newest.
  quint64 start() {
    ++m_running;
    return ++m_newest;
  }
  // A load ends: whether its answer is to be applied.
  bool finish(quint64 ticket) {
    --m_running;
    return ticket == m_newest;
  }

 private:
  quint64 m_newest = 0;
  int m_running = 0;
};

// One load of owner's data counted in loads: asks, awaits the answer and, when it is the newest,
// keeps it in *answer and clears *failure, or on a failure keeps its text in *failure (and the
// last answer), then runs applied. Nothing happens once owner is gone (loads, answer and failure
// are owner's).
template <typename T>
QFuture<void> loadNewest(QObject& owner, NewestLoad& loads, std::function<QFuture<T>()> ask, std::optional<T>* answer,
                         std::optional<QString>* failure, std::function<void()> applied) {
  static_cast<void>(owner);  // its frame ends with it: see base/coroutine.h
  const quint64 ticket = loads.start();
  std::optional<T> loaded;
  QString failed;
  try {
    QFuture<T> job = ask();
    loaded = co_await job;
  } catch (...) {
    failed = cloudFailureText(std::current_exception());
  }
  if (!loads.finish(ticket)) co_return;
  if (loaded) {
    *answer = std::move(loaded);
    failure->reset();
  } else {
    *failure = failed;
  }
  applied();
}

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
