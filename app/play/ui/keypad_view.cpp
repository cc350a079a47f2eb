/*
 * Paints a phone keypad and turns mouse and touch input into key down and up calls or, while
 * arranging, into requests to move a key to another cell. Both kinds of input go through
 * pointerDown, pointerMove, pointerUp and pointerCancel, which share the maps of held keys and one
 * drag state. setInputs derives the plan, the hidden keys and the shown rows that hit testing,
 * painting and the height read, so KeypadArea::refresh has to follow it when the height may have
 * changed. Size changes of a face are stored as timed moves: painting reads them against a clock,
 * and a timer repaints until they end.
 */
#include "play/ui/keypad_view.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/app_theme.h"

namespace {

constexpr double kCorner = 15;
// Touch points come in as their id plus one, so ids from 0 up give 1 and more and don't collide
// with the mouse. The initial m_dragPointer of 0 matches neither.
constexpr int kMousePointer = -1;

struct ToneColours {
  QColor top, bottom, border, text;
};

ToneColours toneColours(KeyTone tone, const AppTheme& theme) {
  // QColor takes these as RGB values and ignores the missing alpha byte, so both are opaque until
  // withAlpha is applied.
  const QColor violet(0x7C3AED), green(0x16A34A);
  const QColor outline = withAlpha(theme.outlineVariant, 0.25);
  switch (tone) {
    case KeyTone::digit:
      if (theme.dark) return {withAlpha(Qt::white, 0.141), withAlpha(Qt::white, 0.078), outline, Qt::white};
      return {QColor(0xFFFFFF), QColor(0xE6EDE8), outline, QColor(0x0F2A1A)};
    case KeyTone::soft:
      if (theme.dark) return {withAlpha(violet, 0.251), withAlpha(violet, 0.122), withAlpha(violet, 0.302), QColor(0xC4B5FD)};
      return {QColor(0xF5F2FF), QColor(0xE3DBFF), QColor(0xE3DBFF), violet};
    case KeyTone::nav:
      if (theme.dark) return {withAlpha(green, 0.251), withAlpha(green, 0.102), withAlpha(green, 0.302), QColor(0x86EFAC)};
      return {QColor(0xEEFBF2), QColor(0xD5F5DF), QColor(0xD5F5DF), green};
    // The same in both themes. The transparent border has alpha 0, which paintKeypadKeyFace takes
    // as no outline at all.
    case KeyTone::ok:
      return {QColor(0x4ADE80), QColor(0x15803D), Qt::transparent, Qt::white};
  }
  return {};
}

// The face is tested before the tone, so a star gets 24 px even on a digit key, where the tone
// alone would give 20.
double faceTextPx(const KeypadKey& key) {
  if (key.face == QLatin1String("L") || key.face == QLatin1String("R")) return 18;
  if (key.face == QLatin1String("*")) return 24;
  return key.tone == KeyTone::digit ? 20 : 18;
}

// A floating copy of a key's face, under the pointer while the key is dragged.
class FloatingFace final : public QWidget {
 public:
  FloatingFace(const QPixmap& face, QWidget* parent) : QWidget(parent), m_face(face) {
    // Hit testing skips the face, so the widgets beneath it still get the mouse while it lies
    // under the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The logical size, not the pixel size: a 110 by 106 pixel face at a device ratio of 2 makes a
    // 55 by 53 widget.
    resize(face.deviceIndependentSize().toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, m_face); }

 private:
  QPixmap m_face;
};

}  // namespace

void paintKeyArrow(QPainter& p, QPointF c, double px, KeyIcon icon, const QColor& colour) {
  QPainterPath path;
  // Half the side, so the tip lies 0.62 of it from the centre: 26 px gives s = 13 and a tip about
  // 8 px out, which leaves a margin in the square.
  const double s = px / 2;
  // Drawn pointing up, then turned.
  path.moveTo(0, -s * 0.62);
  path.lineTo(s * 0.62, s * 0.05);
  path.lineTo(s * 0.2, s * 0.05);
  path.lineTo(s * 0.2, s * 0.62);
  path.lineTo(-s * 0.2, s * 0.62);
  path.lineTo(-s * 0.2, s * 0.05);
  path.lineTo(-s * 0.62, s * 0.05);
  path.closeSubpath();
  double angle = 0;
  // Positive angles turn clockwise because y grows downwards. Up, like any icon not tested here,
  // keeps angle 0.
  if (icon == KeyIcon::right) angle = 90;
  else if (icon == KeyIcon::down) angle = 180;
  else if (icon == KeyIcon::left) angle = 270;
  p.save();
  // The move to c has to come before the turn, so that the arrow spins about its own centre. The
  // other way round, c itself would be swung about the painter's origin.
  p.translate(c);
  p.rotate(angle);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(path);
  p.restore();
}

double keypadKeyHeight(KeySize size) {
  switch (size) {
    case KeySize::small: return 40;
    case KeySize::medium: return 48;
    case KeySize::large: return 56;
  }
  return 48;
}

void paintKeypadKeyFace(QPainter& p, const QRectF& box, const KeypadKey& key, double keyHeight, bool pressed,
                        double scale) {
  const AppTheme& theme = appTheme();
  const ToneColours c = toneColours(key.tone, theme);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r = box;
  // A negative scale means the caller doesn't animate, so the pressed state alone picks the size.
  // The grid passes its animated scale instead.
  if (scale < 0) scale = pressed ? kPressedKeyScale : 1.0;
  if (scale != 1.0) {
    const QPointF centre = r.center();
    // Only the box is scaled, while fonts, arrow and corner radius keep their size. At 0.94 a 50
    // by 48 box becomes 47 by 45.12 and, centred again, is inset by 1.5 px at each side.
    r = QRectF(0, 0, r.width() * scale, r.height() * scale);
    r.moveCenter(centre);
  }
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, c.top);
  g.setColorAt(1, c.bottom);
  // A 1 px pen straddles its path, so half a pixel of inset keeps the whole stroke inside the box.
  const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(c.border.alpha() ? QPen(c.border, 1) : QPen(Qt::NoPen));
  p.setBrush(g);
  p.drawRoundedRect(inner, kCorner, kCorner);

  // Letters need a key height of 42, so small keys (40) drop them while medium (48) and large (56)
  // keep them. The nominal height is tested, not the scaled box, so letters don't vanish during a
  // press.
  const bool letters = !key.letters.isEmpty() && keyHeight >= 42;
  const QFont faceFont = appFont(faceTextPx(key), key.tone == KeyTone::digit ? 800 : 700);
  const QFont letterFont = [] {
    QFont f = appFont(9.5, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
  }();
  const double faceH = key.icon != KeyIcon::none ? 26 : QFontMetricsF(faceFont).height();
  // Includes the 2 px gap between face and letters, which is taken off again when the letters are
  // drawn.
  const double letterH = letters ? QFontMetricsF(letterFont).height() + 2 : 0;
  // Face and letters are centred as one block. For an arrow without letters in a box centred at
  // 24, y is 24 - 13 = 11, and adding 13 below puts the arrow back at 24.
  double y = r.center().y() - (faceH + letterH) / 2;
  if (key.icon != KeyIcon::none) {
    paintKeyArrow(p, QPointF(r.center().x(), y + 13), 26, key.icon, c.text);
  } else if (!key.face.isEmpty()) {
    p.setFont(faceFont);
    p.setPen(c.text);
    p.drawText(QRectF(r.left(), y, r.width(), faceH), Qt::AlignCenter, key.face);
  }
  if (letters) {
    p.setFont(letterFont);
    p.setPen(withAlpha(c.text, 0.55));
    p.drawText(QRectF(r.left(), y + faceH + 2, r.width(), letterH - 2), Qt::AlignCenter, key.letters);
  }
  // Drawn last, so the light covers the text as well as the gradient.
  if (pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.18));
    p.drawRoundedRect(inner, kCorner, kCorner);
  }
  p.restore();
}

// The grid uses this face in arrange mode alone, since hidden keys aren't painted otherwise. The
// small letters are left out.
void paintHiddenKeyFace(QPainter& p, const QRectF& box, const KeypadKey& key) {
  const AppTheme& theme = appTheme();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme.outlineVariant, 1.2));
  p.setBrush(withAlpha(theme.surface, 0.6));
  p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), kCorner, kCorner);
  const QColor muted = withAlpha(theme.muted, 0.5);
  if (key.icon != KeyIcon::none) {
    // An arrow has no text to strike out, so the muted colour and the smaller size have to mark it
    // as hidden.
    paintKeyArrow(p, box.center(), 20, key.icon, muted);
  } else {
    QFont f = appFont(faceTextPx(key), 700);
    f.setStrikeOut(true);
    p.setFont(f);
    p.setPen(muted);
    p.drawText(box, Qt::AlignCenter, key.face);
  }
  p.restore();
}

namespace {

// Gives cells a text key, such as "2,5" for row 2 and column 5, so that the cell scales and the
// key scales share one map type and moveScale can serve both.
QString cellKey(KeypadCell cell) { return QStringLiteral("%1,%2").arg(cell.row).arg(cell.column); }

}  // namespace

KeypadGrid::KeypadGrid(QWidget* parent) : QWidget(parent) {
  // Without this Qt would offer touches as mouse events, and several fingers could not hold
  // several keys.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Every scale move is timed from this one clock. Restarting it later would shift the moves under
  // way.
  m_clock.start();
  // About a frame a step while a scale moves.
  m_animation.setInterval(15);
  connect(&m_animation, &QTimer::timeout, this, &KeypadGrid::stepAnimation);
  // Builds the plan and rows from the default inputs, so height and hit testing work before the
  // owner calls setInputs.
  setInputs({});
}

double KeypadGrid::ScaleMove::at(qint64 nowMs) const {
  // The first test also keeps a zero duration out of the division below. A move from 1.0 to 0.94
  // over 70 ms reads 0.97 after 35 ms.
  if (durationMs <= 0 || nowMs >= startMs + durationMs) return to;
  const double t = double(nowMs - startMs) / durationMs;
  return from + (to - from) * std::clamp(t, 0.0, 1.0);
}

void KeypadGrid::moveScale(QHash<QString, ScaleMove>& moves, const QString& key, double to, int durationMs) {
  const qint64 now = m_clock.elapsed();
  const auto it = moves.constFind(key);
  // Starts from the scale shown at this moment, so a key let go halfway through its press grows
  // back from 0.97 instead of jumping.
  const double current = it == moves.cend() ? 1.0 : it->at(now);
  // A move already heading for this target keeps its start time. A missing entry stands for 1.0,
  // so going to 1.0 without one needs no work.
  if (it != moves.cend() && it->to == to) return;
  if (it == moves.cend() && to == 1.0) return;
  moves.insert(key, ScaleMove{current, to, now, durationMs});
  if (!m_animation.isActive()) m_animation.start();
  update();
}

void KeypadGrid::stepAnimation() {
  const qint64 now = m_clock.elapsed();
  bool moving = false;
  for (QHash<QString, ScaleMove>* moves : {&m_keyScales, &m_cellScales}) {
    for (auto it = moves->begin(); it != moves->end();) {
      const bool done = now >= it->startMs + it->durationMs;
      // Moves that ended at 1.0 are dropped, as a missing entry means the same. One that ended
      // elsewhere stays, because a held key must remain at 0.94, but it no longer keeps the timer
      // running.
      if (done && it->to == 1.0) {
        it = moves->erase(it);
        continue;
      }
      moving = moving || !done;
      ++it;
    }
  }
  if (!moving) m_animation.stop();
  // Still needed after the timer stops, so that the final scales get painted.
  update();
}

double KeypadGrid::keyScale(const QString& keyId) const {
  const auto it = m_keyScales.constFind(keyId);
  return it == m_keyScales.cend() ? 1.0 : it->at(m_clock.elapsed());
}

double KeypadGrid::cellScale(KeypadCell cell) const {
  const auto it = m_cellScales.constFind(cellKey(cell));
  return it == m_cellScales.cend() ? 1.0 : it->at(m_clock.elapsed());
}

void KeypadGrid::setDropCell(std::optional<KeypadCell> cell) {
  if (m_dropCell == cell) return;
  // The cell left behind shrinks while the new one grows, so two cell moves can run at once.
  if (m_dropCell) moveScale(m_cellScales, cellKey(*m_dropCell), 1.0, kHoverScaleMs);
  m_dropCell = cell;
  if (cell) moveScale(m_cellScales, cellKey(*cell), kDropHoverScale, kHoverScaleMs);
}

// Keys still held are reported as released from here, so whatever the key callback uses must
// outlive the grid.
KeypadGrid::~KeypadGrid() { releaseAllPointers(); }

void KeypadGrid::setInputs(KeypadGridInputs inputs) {
  m_inputs = std::move(inputs);
  m_inputs.opacity = std::clamp(m_inputs.opacity, 0.3, 1.0);
  // Hidden keys feed into the plan as well, so a change to them can alter which cells hold keys.
  m_plan = keypadGrid(m_inputs.layout, shownExtraKeys(m_inputs.hiddenKeys));
  m_hidden = hiddenKeySet(m_inputs.hiddenKeys);
  m_rows.clear();
  for (int r = 0; r < kKeypadRows; ++r) {
    // Arranging shows every row, so empty rows can take a drop. Otherwise a row without a visible
    // key is left out and the rows below it move up.
    bool any = m_inputs.arranging;
    for (const auto& [id, cell] : m_plan.cells)
      if (cell.row == r && !m_hidden.count(id)) any = true;
    if (any) m_rows << r;
  }
  if (!m_inputs.arranging) cancelDrag();
  // Must run after plan, hidden set and rows are rebuilt, since held keys are checked against
  // them. It may call the key callback before setInputs returns.
  releaseGoneKeys();
  updateGeometry();
  update();
}

int KeypadGrid::gridHeight() const {
  // Without this, no rows would give minus one gap. Five medium rows below the game give 5 * 48 +
  // 4 * 6 = 264.
  if (m_rows.isEmpty()) return 0;
  const double h = keypadKeyHeight(m_inputs.keySize);
  return static_cast<int>(std::ceil(m_rows.size() * h + (m_rows.size() - 1) * gap()));
}

// 300 is the 324 px side column less its 12 px margins.
QSize KeypadGrid::sizeHint() const { return QSize(m_inputs.beside ? 300 : 360, gridHeight()); }
QSize KeypadGrid::minimumSizeHint() const { return QSize(0, gridHeight()); }

QRectF KeypadGrid::cellRect(KeypadCell cell) const {
  // The position among the shown rows, not the row number: with only rows 0 and 2 shown, row 2 is
  // drawn second, at y = h + g.
  const qsizetype i = m_rows.indexOf(cell.row);
  if (i < 0 || cell.column < 0 || cell.column >= kKeypadColumns) return {};
  const double h = keypadKeyHeight(m_inputs.keySize), g = gap();
  // The gaps come off first: with six columns, a width of 330 and a gap of 6, each cell is (330 -
  // 30) / 6 = 50 wide.
  const double w = (width() - (kKeypadColumns - 1) * g) / kKeypadColumns;
  return QRectF(cell.column * (w + g), i * (h + g), w, h);
}

// The gaps between cells belong to no cell, so a press there does nothing.
std::optional<KeypadCell> KeypadGrid::cellAt(QPointF pos) const {
  for (int r : m_rows)
    for (int c = 0; c < kKeypadColumns; ++c)
      if (cellRect({r, c}).contains(pos)) return KeypadCell{r, c};
  return std::nullopt;
}

QString KeypadGrid::buttonAt(KeypadCell cell) const {
  if (m_inputs.arranging) return QString();
  const QString id = m_plan.keyAt(cell);
  return id.isEmpty() || m_hidden.count(id) ? QString() : id;
}

void KeypadGrid::releaseKey(const QString& id) {
  // Code and held state are read before the maps are cleared, and the callback comes last, so code
  // it calls finds the key already released.
  const int code = m_heldCodes.value(id);
  const bool held = m_counts.value(id) > 0;
  m_counts.remove(id);
  m_heldCodes.remove(id);
  moveScale(m_keyScales, id, 1.0, kPressScaleMs);
  // Forgetting the pointers makes their later pointerUp a no-op, which prevents a second release.
  // The id must not refer into this map, since erasing would destroy it; callers pass strings from
  // their own list.
  for (auto it = m_pointerKey.begin(); it != m_pointerKey.end();) {
    if (*it == id) it = m_pointerKey.erase(it);
    else ++it;
  }
  if (held && m_onKey) m_onKey(code, false);
}

void KeypadGrid::releaseGoneKeys() {
  // A copy of the ids, because releaseKey removes entries from m_counts.
  const QStringList held = m_counts.keys();
  for (const QString& id : held) {
    bool stillButton = false;
    if (!m_inputs.arranging && !m_hidden.count(id)) {
      // Looks up the key's current cell, so a held key that merely moved to another cell stays
      // held.
      if (const std::optional<KeypadCell> cell = m_plan.cellOf(id))
        stillButton = m_rows.contains(cell->row) && m_plan.keyAt(*cell) == id;
    }
    if (!stillButton) releaseKey(id);
  }
  update();
}

void KeypadGrid::pointerDown(int pointer, QPointF pos) {
  const std::optional<KeypadCell> cell = cellAt(pos);
  if (!cell || m_pointerKey.contains(pointer)) return;
  if (m_inputs.arranging) {
    const QString id = m_plan.keyAt(*cell);
    // One key at a time can be pressed or dragged, so a second finger can't take over the drag.
    if (id.isEmpty() || !m_dragKey.isEmpty() || !m_pressKey.isEmpty()) return;
    m_pressKey = id;
    m_dragPointer = pointer;
    // Where in the key it was grabbed, so the floating face can keep that spot under the pointer.
    m_grabOffset = pos - cellRect(*cell).topLeft();
    return;
  }
  const QString id = buttonAt(*cell);
  const KeypadKey* key = findKeypadKey(id);
  if (!key) return;
  m_pointerKey.insert(pointer, id);
  const int before = m_counts.value(id);
  m_counts[id] = before + 1;
  if (before == 0) {
    // The release sends this stored code, so down and up match whatever the inputs become in
    // between.
    m_heldCodes.insert(id, key->code);
    moveScale(m_keyScales, id, kPressedKeyScale, kPressScaleMs);
    update();
    if (m_onKey) m_onKey(key->code, true);
    // A haptic tick would go here; desktops have none.
  }
}

void KeypadGrid::pointerMove(int pointer, QPointF pos) {
  // Outside arrange mode moves are ignored: a finger that slides to another key goes on holding
  // the one it went down on.
  if (!m_inputs.arranging || pointer != m_dragPointer) return;
  if (!m_pressKey.isEmpty() && m_dragKey.isEmpty()) {
    // Dragging starts at the first move.
    m_dragKey = m_pressKey;
    m_pressKey.clear();
    const std::optional<KeypadCell> from = m_plan.cellOf(m_dragKey);
    const QSizeF size = from ? cellRect(*from).size() : QSizeF(56, keypadKeyHeight(m_inputs.keySize));
    const double dpr = devicePixelRatioF();
    // The face is drawn 1.1 times as large as the cell, in device pixels: 50 by 48 at a ratio of 2
    // gives 110 by 106.
    QPixmap face((size * 1.1 * dpr).toSize());
    face.setDevicePixelRatio(dpr);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.scale(1.1, 1.1);
    paintFloating(p, QRectF(QPointF(0, 0), size));
    p.end();
    if (QWidget* top = window()) {
      // A child of the window rather than of the grid, so the scroll area doesn't clip it when it
      // leaves the keypad.
      m_floating = new FloatingFace(face, top);
      m_floating->show();
      m_floating->raise();
    }
  }
  if (m_dragKey.isEmpty()) return;
  const std::optional<KeypadCell> over = cellAt(pos);
  setDropCell(over && acceptsDrop(*over) ? over : std::nullopt);
  if (m_floating) {
    // The grab offset grows with the face: a key grabbed 20 px from its left edge is held 22 px
    // into the larger copy.
    const QPointF topLeft = pos - m_grabOffset * 1.1;
    m_floating->move(mapTo(m_floating->parentWidget(), topLeft.toPoint()));
  }
  update();
}

void KeypadGrid::pointerUp(int pointer, QPointF pos) {
  if (m_inputs.arranging && pointer == m_dragPointer) {
    if (!m_dragKey.isEmpty()) {
      // Takes in the release position first, since the pointer may have travelled since the last
      // move event.
      pointerMove(pointer, pos);
      // Key and target are copied because cancelDrag clears both. The move callback then runs with
      // no drag left, so it can change the inputs.
      const QString id = m_dragKey;
      const std::optional<KeypadCell> target = m_dropCell;
      cancelDrag();
      if (target && m_onMove) m_onMove(id, *target);
    }
    m_pressKey.clear();
    return;
  }
  const auto it = m_pointerKey.find(pointer);
  // The pointer went down on no key, or its key was released early by releaseKey.
  if (it == m_pointerKey.end()) return;
  const QString id = *it;
  m_pointerKey.erase(it);
  const int left = m_counts.value(id) - 1;
  if (left > 0) {
    m_counts[id] = left;
    return;
  }
  const int code = m_heldCodes.value(id);
  m_counts.remove(id);
  m_heldCodes.remove(id);
  moveScale(m_keyScales, id, 1.0, kPressScaleMs);
  update();
  if (m_onKey) m_onKey(code, false);
}

void KeypadGrid::pointerCancel(int pointer) {
  if (pointer == m_dragPointer && (!m_dragKey.isEmpty() || !m_pressKey.isEmpty())) {
    cancelDrag();
    return;
  }
  if (!m_pointerKey.contains(pointer)) return;
  // The position doesn't matter, because a held key is found by its pointer.
  pointerUp(pointer, QPointF());
}

void KeypadGrid::cancelDrag() {
  m_pressKey.clear();
  m_dragKey.clear();
  setDropCell(std::nullopt);
  if (m_floating) {
    // Hidden at once, as deleteLater waits for the event loop.
    m_floating->hide();
    m_floating->deleteLater();
    m_floating = nullptr;
  }
  update();
}

// Empty and occupied cells both pass; what becomes of a key already there is left to the move
// callback.
bool KeypadGrid::acceptsDrop(KeypadCell cell) const {
  // A key's own cell is no target.
  return m_plan.cellOf(m_dragKey) != cell;
}

// Reads m_dragKey, so pointerMove sets that before it draws the face.
void KeypadGrid::paintFloating(QPainter& p, QRectF box) const {
  const KeypadKey* key = findKeypadKey(m_dragKey);
  if (!key) return;
  if (m_hidden.count(m_dragKey)) paintHiddenKeyFace(p, box, *key);
  else paintKeypadKeyFace(p, box, *key, keypadKeyHeight(m_inputs.keySize), false);
}

void KeypadGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(m_inputs.opacity);
  const AppTheme& theme = appTheme();
  const double h = keypadKeyHeight(m_inputs.keySize);
  for (int r : m_rows) {
    for (int c = 0; c < kKeypadColumns; ++c) {
      const KeypadCell cell{r, c};
      const QRectF box = cellRect(cell);
      const QString id = m_plan.keyAt(cell);
      const KeypadKey* key = findKeypadKey(id);
      const bool hover = m_dropCell == cell;
      if (!m_inputs.arranging) {
        // The light follows the press count at once, while the size follows the animated scale.
        if (key && !m_hidden.count(id)) paintKeypadKeyFace(p, box, *key, h, m_counts.value(id) > 0, keyScale(id));
        continue;
      }
      // An empty target gets a stronger outline and fill but doesn't grow, as cellScale is applied
      // to keys alone.
      if (!key) {
        p.setPen(hover ? QPen(theme.primary, 2.5) : QPen(withAlpha(theme.outlineVariant, 0.8), 1));
        p.setBrush(withAlpha(theme.primary, hover ? 0.14 : 0.03));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kCorner, kCorner);
        continue;
      }
      // The dragged key leaves a faint placeholder, since its face is now the floating one.
      if (id == m_dragKey) {
        p.setPen(QPen(withAlpha(theme.primary, 0.4), 1.5));
        p.setBrush(withAlpha(theme.primary, 0.06));
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kCorner, kCorner);
        continue;
      }
      QRectF face = box;
      // The box is scaled here so that the outline grows with the face. The face painter therefore
      // gets a fixed 1.0.
      if (const double scale = cellScale(cell); scale != 1.0) {
        const QPointF centre = face.center();
        face = QRectF(0, 0, face.width() * scale, face.height() * scale);
        face.moveCenter(centre);
      }
      if (m_hidden.count(id)) paintHiddenKeyFace(p, face, *key);
      else paintKeypadKeyFace(p, face, *key, h, false, 1.0);
      // A brush left from an empty cell or placeholder would otherwise fill over the face just
      // drawn.
      p.setBrush(Qt::NoBrush);
      p.setPen(hover ? QPen(theme.primary, 2.5) : QPen(withAlpha(theme.primary, 0.55), 1.5));
      p.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), kCorner, kCorner);
    }
  }
}

QVariantList KeypadGrid::probeItems() const {
  QVariantList items;
  for (const auto& [id, cell] : m_plan.cells) {
    const QRectF box = cellRect(cell);
    // Lists nothing in arrange mode, because buttonAt is empty then. The boxes are in the grid's
    // own coordinates.
    if (!box.isEmpty() && !buttonAt(cell).isEmpty())
      items.append(QVariantMap{{QStringLiteral("n"), id}, {QStringLiteral("r"), box.toRect()}});
  }
  return items;
}

void KeypadGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pointerDown(kMousePointer, e->position());
  e->accept();
}

void KeypadGrid::mouseMoveEvent(QMouseEvent* e) {
  pointerMove(kMousePointer, e->position());
  e->accept();
}

void KeypadGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pointerUp(kMousePointer, e->position());
  e->accept();
}

bool KeypadGrid::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* t = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& point : t->points()) {
        // Touch ids are kept apart from the mouse's pointer.
        const int id = point.id() + 1;
        if (point.state() == QEventPoint::Pressed) pointerDown(id, point.position());
        else if (point.state() == QEventPoint::Released) pointerUp(id, point.position());
        else if (point.state() == QEventPoint::Updated) pointerMove(id, point.position());
      }
      // Accepting the begin event makes Qt deliver the later updates here, and keeps the touch
      // from coming again as a mouse press.
      e->accept();
      return true;
    }
    case QEvent::TouchCancel: {
      // Copied, as cancelling removes entries. The mouse is spared here and in the drag test
      // below, since only touch was cancelled.
      const QList<int> pointers = m_pointerKey.keys();
      for (int id : pointers)
        if (id != kMousePointer) pointerCancel(id);
      if (m_dragPointer != kMousePointer) cancelDrag();
      e->accept();
      return true;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(e);
      const std::optional<KeypadCell> cell = cellAt(help->pos());
      const KeypadKey* key = cell ? findKeypadKey(m_plan.keyAt(*cell)) : nullptr;
      // No tip while a key is held. A hidden key has one in arrange mode, where its face can be
      // seen.
      if (key && m_counts.isEmpty() && (m_inputs.arranging || !m_hidden.count(key->id)))
        QToolTip::showText(help->globalPos(), key->label, this, cellRect(*cell).toRect());
      else QToolTip::hideText();
      return true;
    }
    case QEvent::UngrabMouse:
      // Without the grab the release may never arrive, so the key is let go now. After a normal
      // release nothing is left to cancel.
      pointerCancel(kMousePointer);
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void KeypadGrid::releaseAllPointers() {
  cancelDrag();
  const QStringList held = m_counts.keys();
  for (const QString& id : held) releaseKey(id);
}

void KeypadGrid::hideEvent(QHideEvent* e) {
  // Pointers that will never come up on a hidden keypad release their keys now.
  releaseAllPointers();
  QWidget::hideEvent(e);
}

KeypadArea::KeypadArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("keypad"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea(this);
  // A click on a key leaves the keyboard with the game.
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Left unfilled, like the inner widget, so the background from paintEvent shows through.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_inner = new QWidget;
  m_inner->setAutoFillBackground(false);
  m_innerLayout = new QVBoxLayout(m_inner);
  m_innerLayout->setSpacing(0);
  m_grid = new KeypadGrid(m_inner);
  // The equal stretches centre the grid when the side column is taller than its rows.
  m_innerLayout->addStretch(1);
  m_innerLayout->addWidget(m_grid);
  m_innerLayout->addStretch(1);
  m_scroll->setWidget(m_inner);
  outer->addWidget(m_scroll);
  setBeside(false);
}

void KeypadArea::setBeside(bool beside) {
  // The grid takes its own gaps from its inputs, so setInputs with the same beside value belongs
  // before this call.
  m_beside = beside;
  refresh();
}

void KeypadArea::refresh() {
  const int gh = m_grid->gridHeight();
  if (m_beside) {
    m_innerLayout->setContentsMargins(12, 8, 12, 8);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each branch undoes the fixed size the other one set; a leftover fixed height would keep the
    // column from filling its side.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setFixedWidth(static_cast<int>(324));
    // 16 is the top and bottom margin together, so 264 px of rows need 280. The area scrolls when
    // it is lower than that.
    m_inner->setMinimumHeight(gh + 16);
  } else {
    m_innerLayout->setContentsMargins(14, 12, 14, 12);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(gh + 24);
    m_inner->setMinimumHeight(gh + 24);
  }
  m_grid->setFixedHeight(gh);
  updateGeometry();
}

void KeypadArea::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  // In the light theme nothing is painted and the parent's background stays visible.
  if (!theme.dark) return;
  QPainter(this).fillRect(rect(), withAlpha(theme.surface, 0.7));
}
