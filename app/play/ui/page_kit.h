// The frame of the pages a play page opens (game settings, keypad settings, key mapping): each is
// pushed on a page layer, a full layer of the window's root overlay with its own page stack, so
// the game under it keeps running, a page opened from such a page (the keypad settings of the
// game settings page) stacks above it, and the back arrow goes back one page. The layer goes
// away with its last page. Also the small parts these pages share: the title bar, a plain card,
// a wrapping row of chips and the keypad-style section.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class PageStack;
class QVBoxLayout;

// Pushes page onto the page layer that shows context, or onto a new layer of context's window
// (focused). Completes when the page is gone; at once (the page deleted) without a root overlay.
QFuture<void> pushPlayPage(QWidget* context, QWidget* page);
// The same, and the keyboard focus goes back to context (the game) once the page is gone and
// context is still shown.
QFuture<void> pushPlayPageReturningFocus(QWidget* context, QWidget* page);

// A page: the back arrow, the title and trailing controls in a bar, the body below it.
class SubPage : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SubPage)

 public:
  explicit SubPage(const QString& title, QWidget* parent = nullptr);
  // Replaces the controls at the right of the title.
  void setTrailing(const QList<QWidget*>& controls);
  // Replaces the body (owned by the page).
  void setBody(QWidget* body);
  QWidget* body() const { return m_body; }
  // Goes back as the arrow does.
  void goBack();

 private:
  QWidget* m_bar;
  QWidget* m_trailing = nullptr;
  QVBoxLayout* m_column;
  QPointer<QWidget> m_body;
};

// A vertical scroll area over a column with the given margins (left, top, right, bottom).
QWidget* makeScrollingColumn(QWidget* content, int left, int top, int right, int bottom);
// Puts content (with those margins) in the page's scrolling body, made on first use, keeping
// the scroll position. The old content goes later: a click inside it may have led here.
void setScrollingContent(SubPage* page, QWidget* content, int left, int top, int right, int bottom);

// The surface card of a list of rows.
class PlainCard final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlainCard)

 public:
  explicit PlainCard(QWidget* parent = nullptr);
  // With a thin divider above every row but the first.
  void addRow(QWidget* row);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QVBoxLayout* m_rows;
  int m_count = 0;
};

// A thin horizontal rule.
QWidget* makeDivider(QWidget* parent = nullptr);

// Children laid out left to right, wrapping into rows, `gap` px apart both ways (or `gap`
// within a row and `lineGap` between rows), each row at the left or centred.
class WrapBox final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WrapBox)

 public:
  explicit WrapBox(int gap, QWidget* parent = nullptr);
  WrapBox(int gap, int lineGap, bool centred, QWidget* parent = nullptr);
  void addItem(QWidget* item);
  QList<QWidget*> items() const { return m_items; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  int place(int width, bool apply) const;

  int m_gap;
  int m_lineGap;
  bool m_centred = false;
  QList<QWidget*> m_items;
};
