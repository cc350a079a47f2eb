// A column of rows of which only those near the view exist as widgets: the rows in the
// scrolling area's view and a view's height above and below it. A list of thousands of tabs
// or game versions costs the widgets of a few rows, not of every one.
//
// The column sits in a scroll area (any ancestor QAbstractScrollArea) and places its rows
// itself, at full width, with the given spacing between them. A row's height is its widget's
// height for the width once it has been made; rows never made count as the mean height of
// those made so far, so the scroll bar settles as the user scrolls. Rows that leave the view's
// reach are deleted (a tab card's preview connection with them) and made again when they come
// back; a row whose key stays from one setRows to the next keeps its widget.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollBar;

class VisibleRowColumn final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(VisibleRowColumn)

 public:
  // Makes the widget of row `index` (parented by the column).
  using Make = std::function<QWidget*(int index)>;
  // Hands a kept widget the row it now shows.
  using Update = std::function<void(QWidget* row, int index)>;

  explicit VisibleRowColumn(int spacing, QWidget* parent = nullptr);

  // The rows by their keys, unique, in order. Kept rows get `update` (when given).
  void setRows(const QStringList& keys, Make make, Update update = {});
  int rowCount() const { return int(m_keys.size()); }
  // The widget of a row that exists now, or null.
  QWidget* rowFor(const QString& key) const { return m_made.value(key); }
  // The rows made now, in list order.
  QList<QWidget*> madeRows() const;
  // The top of a row in the column (its estimate while it was never made).
  int rowTop(int index) const;

  bool hasHeightForWidth() const override { return true; }

 Q_SIGNALS:
  // Rows were made (a pull around the list takes in their children then).
  void rowsMade();

 public:
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  void followArea();
  // Makes the rows near the view, drops the others, and places the ones made.
  void place();
  void schedulePlace();
  int heightOf(int index) const;
  int estimate() const;
  int totalHeight() const;
  int measure(QWidget* row) const;

  int m_spacing;
  QStringList m_keys;
  Make m_make;
  QHash<QString, QWidget*> m_made;
  // The last measured height of each row, by key, and the rows measured at m_measuredWidth.
  // A new width keeps the old heights as estimates (a scroll bar that comes and goes must not
  // swing the column's height) and measures rows again as they are placed.
  QHash<QString, int> m_heights;
  QSet<QString> m_fresh;
  int m_measuredWidth = -1;
  qint64 m_measuredSum = 0;
  int m_measuredCount = 0;
  // The scrolling area's view and vertical scroll bar (not the area: it may be in the middle of
  // its destruction when its children go).
  QPointer<QWidget> m_view;
  QPointer<QScrollBar> m_bar;
  QList<QPointer<QWidget>> m_between;
  bool m_placing = false;
  bool m_placeScheduled = false;
  bool m_publishScheduled = false;
  int m_lastTotal = -1;
};
