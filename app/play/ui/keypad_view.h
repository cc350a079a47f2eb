// The on-screen phone keypad: KeypadGrid lays the keys of a stored layout out in rows of six
// cells and turns pointer presses into key presses; KeypadArea holds it below the game (full
// width) or beside it (a 324 px column that scrolls). Pointers are counted per key, so several
// fingers on one key give one press and one release, and a key that goes away while held (hidden,
// arrange mode starts, the keypad closes) reports its release once.
//
// In arrange mode every key can be dragged onto another cell; the drag is our own pointer
// tracking with a floating face under the pointer (no platform drag loop), and a drop on another
// cell calls onMove. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/game_settings.h"
#include "play/keypad_layout.h"

class QScrollArea;
class QVBoxLayout;

struct KeypadGridInputs {
  KeySize keySize = KeySize::medium;
  double opacity = 1.0;
  bool haptics = false;
  HiddenKeys hiddenKeys;
  KeyLayoutList layout;
  bool beside = false;  // the tighter spacing of the side column
  bool arranging = false;
};

double keypadKeyHeight(KeySize size);

class KeypadGrid final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeypadGrid)

 public:
  explicit KeypadGrid(QWidget* parent = nullptr);
  ~KeypadGrid() override;

  void setOnKey(std::function<void(int code, bool down)> onKey) { m_onKey = std::move(onKey); }
  void setOnMove(std::function<void(const QString& id, KeypadCell cell)> onMove) { m_onMove = std::move(onMove); }
  void setInputs(KeypadGridInputs inputs);
  const KeypadGridInputs& inputs() const { return m_inputs; }

  // The rows laid out, top to bottom; the height the grid needs (0 without rows).
  const QList<int>& shownRows() const { return m_rows; }
  int gridHeight() const;
  double gap() const { return m_inputs.beside ? 5 : 6; }
  // The box of a cell in the grid; empty when its row is not shown.
  QRectF cellRect(KeypadCell cell) const;
  std::optional<KeypadCell> cellAt(QPointF pos) const;
  // The key a cell shows as a button (not hidden), or an empty text.
  QString buttonAt(KeypadCell cell) const;
  // For the screen probe (shell/ui/ui_probe.h): the shown keys by id.
  Q_INVOKABLE QVariantList probeItems() const;

  // Pointer input (mouse: pointer -1; touch points: their ids).
  void pointerDown(int pointer, QPointF pos);
  void pointerMove(int pointer, QPointF pos);
  void pointerUp(int pointer, QPointF pos);
  void pointerCancel(int pointer);
  // Every pointer lets go: each held key reports its release once.
  void releaseAllPointers();
  int pressCount(const QString& keyId) const { return m_counts.value(keyId); }
  // Arrange mode: the key being dragged and the cell it would drop on.
  const QString& draggedKey() const { return m_dragKey; }
  std::optional<KeypadCell> dropCell() const { return m_dropCell; }
  QWidget* floatingFace() const { return m_floating; }
  // The scale a key's face is drawn at now: 0.94 pressed and 1.0 released, the change animated
  // over 70 ms; in arrange mode a cell under a key that may drop there grows to 1.06 over 90 ms.
  double keyScale(const QString& keyId) const;
  double cellScale(KeypadCell cell) const;
  bool animating() const { return m_animation.isActive(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void releaseGoneKeys();
  void releaseKey(const QString& id);
  void cancelDrag();
  bool acceptsDrop(KeypadCell cell) const;
  void paintFloating(QPainter& p, QRectF box) const;
  // A scale moving linearly from one value to another.
  struct ScaleMove {
    double from = 1, to = 1;
    qint64 startMs = 0;
    int durationMs = 0;
    double at(qint64 nowMs) const;
  };
  void moveScale(QHash<QString, ScaleMove>& moves, const QString& key, double to, int durationMs);
  void setDropCell(std::optional<KeypadCell> cell);
  void stepAnimation();

  KeypadGridInputs m_inputs;
  KeypadGridPlan m_plan;
  std::set<QString> m_hidden;
  QList<int> m_rows;
  std::function<void(int, bool)> m_onKey;
  std::function<void(const QString&, KeypadCell)> m_onMove;
  QHash<int, QString> m_pointerKey;  // pointer -> key it went down on
  QHash<QString, int> m_counts;      // key -> pointers down on it
  QHash<QString, int> m_heldCodes;   // key -> code sent at the press
  // Arrange mode.
  int m_dragPointer = 0;
  QString m_pressKey;  // pressed, not moved yet
  QPointF m_grabOffset;
  QString m_dragKey;
  std::optional<KeypadCell> m_dropCell;
  QPointer<QWidget> m_floating;
  // Face scales on the way: by key id (press) and by cell ("row,column", the drop hover).
  QHash<QString, ScaleMove> m_keyScales;
  QHash<QString, ScaleMove> m_cellScales;
  QElapsedTimer m_clock;
  QTimer m_animation;
};

inline constexpr double kPressedKeyScale = 0.94;
inline constexpr int kPressScaleMs = 70;
inline constexpr double kDropHoverScale = 1.06;
inline constexpr int kHoverScaleMs = 90;

class KeypadArea final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeypadArea)

 public:
  explicit KeypadArea(QWidget* parent = nullptr);
  KeypadGrid* grid() const { return m_grid; }
  // Below: margins 14/12 and the page's width; beside: the 324 px column with margins 12/8.
  void setBeside(bool beside);
  bool isBeside() const { return m_beside; }
  // Sizes the area for the grid's rows (after KeypadGrid::setInputs).
  void refresh();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  KeypadGrid* m_grid;
  QScrollArea* m_scroll;
  QWidget* m_inner;
  QVBoxLayout* m_innerLayout;
  bool m_beside = false;
};

// A face as the keypad draws it, for the key settings pages.
// pressed lays the light over the face; scale (1 when negative: 0.94 when pressed) shrinks or
// grows the face about its centre.
void paintKeypadKeyFace(QPainter& p, const QRectF& box, const KeypadKey& key, double keyHeight, bool pressed,
                        double scale = -1);
void paintHiddenKeyFace(QPainter& p, const QRectF& box, const KeypadKey& key);
// An arrow of the arrow keys, pointing its way, in a square of side px centred on c.
void paintKeyArrow(QPainter& p, QPointF c, double px, KeyIcon icon, const QColor& colour);
