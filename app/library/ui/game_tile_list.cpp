/*
 * Draws the library as a column of tiles and turns mouse input into callbacks that carry a tile's
 * index. setTiles() stores the data and relayout() derives tops and heights, which hit testing,
 * dragging and painting share, so they are rebuilt when the tiles or the width change.
 * layoutTile() gives the sizes, and painting runs it again to place text and pills. A drag only
 * shifts the drawing; the order changes when the owner answers onMove with new tiles. The open
 * menu and the hidden notice live in a process-wide notifier that repaints its registered widgets.
 */
#include "library/ui/game_tile_list.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "library/game_search.h"

namespace {

// Watchers that are destroyed turn null through QPointer, so a widget need not unregister;
// notify() skips the nulls and watch() clears them out.
class TabNotifier final : public QObject {
 public:
  using QObject::QObject;
  std::optional<QString> openMenu;
  std::optional<QString> hiddenNotice;
  void notify() {
    for (const QPointer<QWidget>& w : std::as_const(watchers))
      if (w) w->update();
  }
  QList<QPointer<QWidget>> watchers;
};

TabNotifier& notifier() {
  static TabNotifier n;
  return n;
}

void watch(QWidget* w) {
  auto& list = notifier().watchers;
  list.removeAll(nullptr);
  list.append(w);
}

}  // namespace

std::optional<QString> openMenuGameId() { return notifier().openMenu; }

// An unchanged id returns before the repaint, so a menu that clears it both when closed and when
// destroyed repaints once.
void setOpenMenuGameId(std::optional<QString> id) {
  if (notifier().openMenu == id) return;
  notifier().openMenu = std::move(id);
  notifier().notify();
}

std::optional<QString> hiddenNoticeText() { return notifier().hiddenNotice; }

void setHiddenNoticeText(QString text) {
  notifier().hiddenNotice = std::move(text);
  notifier().notify();
}

void repaintOnTabState(QWidget* w) { watch(w); }

// The order here is the order in the menu. A game running in the main window and nowhere else gets
// the full set, with "Vào Game" first; an idle game in a secondary window gets five: play,
// settings, rename, duplicate and remove.
QList<TileMenuItem> tileMenuItems(const TileState& state) {
  QList<TileMenuItem> items;
  items.append({TileAction::play, state.running ? QStringLiteral("Vào Game") : QStringLiteral("Chơi")});
  if (state.ownWindowAllowed) items.append({TileAction::window, QStringLiteral("Mở Cửa Sổ Riêng")});
  if (state.running) items.append({TileAction::stop, QStringLiteral("Thoát Game")});
  items.append({TileAction::settings, QStringLiteral("Cài Đặt Game")});
  items.append({TileAction::rename, QStringLiteral("Đổi Tên")});
  items.append({TileAction::duplicate, QStringLiteral("Nhân Bản")});
  items.append({TileAction::remove, QStringLiteral("Xóa")});
  return items;
}

namespace {

QColor slate() { return QColor(0x64748B); }
QColor amber() { return QColor(0xF59E0B); }
QColor green() { return QColor(0x16A34A); }

struct Pill {
  QString label;
  QColor colour;
  AppIcon icon = AppIcon::None;
  bool dot = false;
};

// The size pill is added unconditionally, and layoutTile() counts on at least one pill when it
// reserves the height of the last pill row.
QList<Pill> pillsOf(const GameTileList::Tile& tile) {
  QList<Pill> pills;
  const GameSettings& s = tile.entry.settings;
  pills.append({s.autoSize ? QStringLiteral("Tự Động")
                           : QString::number(s.width) + QStringLiteral(" × ") + QString::number(s.height),
                slate(), AppIcon::AspectRatio});
  if (tile.entry.planGameId && tile.state.hasUpdate) pills.append({QStringLiteral("Có Bản Mới"), amber(), AppIcon::Upgrade});
  if (tile.state.running) pills.append({QStringLiteral("Đang Chạy"), green(), AppIcon::None, true});
  return pills;
}

// An empty vendor or version is left out together with its separator.
QString detailsOf(const GameEntry& e) {
  QStringList parts;
  if (!e.vendor.isEmpty()) parts.append(e.vendor);
  if (!e.version.isEmpty()) parts.append(QStringLiteral("v") + e.version);
  parts.append(gameSizeText(e.sizeBytes));
  return parts.join(QStringLiteral(" · "));
}

void paintDots(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(box.center().x() + i * 6, box.center().y()), 2.2, 2.2);
}

void paintHandle(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
  for (int i = -1; i <= 1; ++i) {
    const double y = box.center().y() + i * 6;
    p.drawLine(QPointF(box.center().x() - 8, y), QPointF(box.center().x() + 8, y));
  }
}

QFont nameFont() { return appFont(16, 700); }
QFont detailFont() { return appFont(12.5, 500); }

constexpr double kPadY = 12;
constexpr double kPillGap = 6;

// Where a tile's parts go at a width: the name (up to two lines, the "Mẫu" pill after its last
// line or below it), the details (up to two lines) and the wrapping row of pills.
struct TileLayout {
  // Positions are relative to the tile's top left corner; paintTile() shifts them to where the row
  // is drawn.
  QStringList nameLines;
  std::optional<QRectF> samplePill;
  double detailsTop = 0;
  QStringList detailLines;
  QList<std::pair<Pill, QRectF>> pills;
  double height = 0;
};

const QString& sampleLabel() {
  static const QString label = QStringLiteral("Mẫu");
  return label;
}

// Walks down the tile with y as the running edge. The columns are fixed: at width 400 the text
// runs from 76 (margin 12, icon 52, gap 12) to 350 (margin 8, button 36, gap 6), so it wraps at
// 274. paintTile() repeats these numbers and must change with them.
TileLayout layoutTile(const GameTileList::Tile& tile, double width) {
  TileLayout out;
  const double left = 12 + 52 + 12;
  const double right = width - 8 - 36 - 6;
  const double w = std::max(20.0, right - left);
  const QFont name = nameFont(), detail = detailFont();
  const double nameLineH = QFontMetricsF(name).height();
  const double detailLineH = QFontMetricsF(detail).height();
  double y = kPadY;
  out.nameLines = wrapTextLines(tile.entry.name, name, w, 2);
  // An empty name still takes one line, which keeps last() below valid and the details in their
  // place.
  if (out.nameLines.isEmpty()) out.nameLines.append(QString());
  y += nameLineH * out.nameLines.size();
  if (tile.entry.isSample) {
    const double pw = std::min(w, StatusPill::widthFor(sampleLabel(), AppIcon::None, false));
    const double last = textWidth(out.nameLines.last(), name);
    if (left + last + 8 + pw <= right) {
      out.samplePill = QRectF(left + last + 8, y - nameLineH + (nameLineH - StatusPill::kHeight) / 2, pw, StatusPill::kHeight);
    } else {
      out.samplePill = QRectF(left, y + 2, pw, StatusPill::kHeight);
      y += StatusPill::kHeight + 4;
    }
  }
  out.detailsTop = y;
  out.detailLines = wrapTextLines(detailsOf(tile.entry), detail, w, 2);
  y += detailLineH * std::max<qsizetype>(1, out.detailLines.size()) + 6;
  double x = left;
  for (const Pill& pill : pillsOf(tile)) {
    const double pw = std::min(w, StatusPill::widthFor(pill.label, pill.icon, pill.dot));
    // The first pill of a row never wraps: its width is capped at w, and a wrap there would only
    // leave an empty row.
    if (x > left && x + pw > right) {
      x = left;
      y += StatusPill::kHeight + kPillGap;
    }
    out.pills.append({pill, QRectF(x, y, pw, StatusPill::kHeight)});
    x += pw + kPillGap;
  }
  y += StatusPill::kHeight + kPadY;
  out.height = std::ceil(std::max<double>(GameTileList::kMinTileHeight, y));
  return out;
}

}  // namespace

GameTileList::GameTileList(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is held, and hover would not work.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  repaintOnTabState(this);
}

void GameTileList::setTiles(QList<Tile> tiles, bool reordering) {
  m_tiles = std::move(tiles);
  m_reordering = reordering;
  // Leaving the mode also ends a drag in progress, so rowTops() falls back to the plain positions.
  if (!reordering) m_dragging = false;
  relayout();
  update();
}

// Stacks the tiles and fixes the widget to their total height. Three tiles of 76 get tops 0, 86
// and 172 and a height of 258, as the last one keeps its gap too. The height set here comes back
// as a resize event, but resizeEvent() lays out again for a new width alone, so this does not
// loop.
void GameTileList::relayout() {
  m_heights.clear();
  m_tops.clear();
  const double w = std::max(200, width());
  int y = 0;
  for (const Tile& tile : std::as_const(m_tiles)) {
    const int h = int(layoutTile(tile, w).height);
    m_tops.append(y);
    m_heights.append(h);
    y += h + kTileGap;
  }
  if (height() != y || minimumHeight() != y) setFixedHeight(y);
  updateGeometry();
}

void GameTileList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (e->oldSize().width() != width()) relayout();
}

int GameTileList::contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last() + m_heights.last() + kTileGap; }

QSize GameTileList::sizeHint() const { return {400, contentHeight()}; }

QVariantList GameTileList::probeItems() const {
  QVariantList items;
  for (int i = 0; i < int(m_tiles.size()); ++i)
    items.append(QVariantMap{{QStringLiteral("n"), m_tiles[i].entry.name}, {QStringLiteral("r"), tileRect(i)}});
  return items;
}

QRect GameTileList::tileRect(int index) const {
  if (index < 0 || index >= m_tops.size()) return {};
  return QRect(0, m_tops[index], width(), m_heights[index]);
}

QRect GameTileList::menuButtonRect(int index) const {
  const QRect r = tileRect(index);
  return QRect(r.right() - 8 - 36, r.center().y() - 18, 36, 36);
}

// The handle takes the menu button's place: a press looks for it only while reordering, a release
// looks for the button only otherwise.
QRect GameTileList::handleRect(int index) const { return menuButtonRect(index); }

// Finds the last top at or above pos, then rejects the gap under that tile. With tops 0 and 86 and
// heights 76, y = 80 picks tile 0 but lies past its height, giving -1; y = 90 gives tile 1.
int GameTileList::tileAt(const QPoint& pos) const {
  if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width()) return -1;
  const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), pos.y());
  const int i = int(after - m_tops.begin()) - 1;
  if (i < 0 || pos.y() - m_tops[i] >= m_heights[i]) return -1;
  return i;
}

// Gives each tile's top by its index in m_tiles, not by its place on screen. Dragging the first of
// three 76 px tiles to row 2 makes the order 1, 2, 0, so the tops are 172, 0 and 86.
QList<int> GameTileList::rowTops() const {
  // While dragging, the other tiles make room at the drop row: the dragged tile's height moves
  // with it.
  QList<int> tops(m_tiles.size());
  if (!m_dragging) {
    for (int i = 0; i < m_tiles.size(); ++i) tops[i] = m_tops[i];
    return tops;
  }
  QList<int> order;
  for (int i = 0; i < m_tiles.size(); ++i)
    if (i != m_dragFrom) order.append(i);
  order.insert(std::clamp(m_dropIndex, 0, int(order.size())), m_dragFrom);
  int y = 0;
  for (int i : std::as_const(order)) {
    tops[i] = y;
    y += m_heights[i] + kTileGap;
  }
  return tops;
}

// Decodes a game's icon once, and again when its bytes change. The shared-data test comes first
// because it spares comparing the bytes. The reference points into the hash, so use it before the
// next call, which may insert an entry and move the others.
const QImage& GameTileList::iconOf(const GameEntry& entry) {
  static const QImage none;
  if (!entry.iconPng || entry.iconPng->isEmpty()) return none;
  CachedIcon& c = m_icons[entry.id];
  if (c.bytes.isSharedWith(*entry.iconPng) || c.bytes == *entry.iconPng) return c.image;
  c.bytes = *entry.iconPng;
  c.image = decodeImageChecked(c.bytes);
  return c.image;
}

void GameTileList::paintTile(QPainter& p, const Tile& tile, const QRectF& rect, bool highlighted, bool hovered) {
  const AppTheme& t = appTheme();
  const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = t.surface;
  if (highlighted || hovered) fill = mixColour(t.surface, t.primary, highlighted ? 0.10 : 0.04);
  QColor border = t.outlineVariant;
  border.setAlphaF(0.7);
  p.setPen(QPen(highlighted ? t.primary : border, highlighted ? 1.5 : 1));
  p.setBrush(fill);
  p.drawPath(roundedPath(card, 16));

  const QRectF iconBox(rect.left() + 12, rect.top() + (rect.height() - 52) / 2, 52, 52);
  GameIcon::paint(p, iconBox, tile.entry.name, iconOf(tile.entry));

  const TileLayout layout = layoutTile(tile, rect.width());
  const double left = rect.left() + 12 + 52 + 12;
  const double right = rect.right() - 8 - 36 - 6;
  const double w = std::max(20.0, right - left);
  const QFont name = nameFont(), detail = detailFont();
  const QPointF origin(rect.left(), rect.top());
  const double nameLineH = QFontMetricsF(name).height();
  paintTextLines(p, QRectF(left, rect.top() + kPadY, w, nameLineH * layout.nameLines.size()), layout.nameLines, name,
                 t.onSurface, Qt::AlignLeft);
  if (layout.samplePill)
    StatusPill::paint(p, layout.samplePill->translated(origin), sampleLabel(), QColor(0x7C3AED), AppIcon::None, false);
  const double detailLineH = QFontMetricsF(detail).height();
  paintTextLines(p, QRectF(left, rect.top() + layout.detailsTop, w, detailLineH * layout.detailLines.size()), layout.detailLines,
                 detail, t.muted, Qt::AlignLeft);
  for (const auto& [pill, box] : layout.pills) StatusPill::paint(p, box.translated(origin), pill.label, pill.colour, pill.icon, pill.dot);
  const QRectF button(rect.right() - 8 - 36, rect.center().y() - 18, 36, 36);
  if (m_reordering) paintHandle(p, button, t.muted);
  else paintDots(p, button, t.muted);
}

void GameTileList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::optional<QString> open = openMenuGameId();
  const QList<int> tops = rowTops();
  for (int i = 0; i < m_tiles.size(); ++i) {
    // Left for last, so that the dragged tile lies over the others.
    if (m_dragging && i == m_dragFrom) continue;
    const QRect r(0, tops[i], width(), m_heights[i]);
    if (!r.intersects(e->rect())) continue;
    const Tile& tile = m_tiles[i];
    paintTile(p, tile, r, open && *open == tile.entry.id, i == m_hover && !m_reordering);
  }
  if (m_dragging && m_dragFrom >= 0 && m_dragFrom < m_tiles.size()) {
    p.setOpacity(0.92);
    const QRectF r(0, m_dragY - m_grabOffset, width(), m_heights[m_dragFrom]);
    paintSoftShadow(p, roundedPath(r, 16), QColor(0, 0, 0, 60), 4, 12, 0);
    paintTile(p, m_tiles[m_dragFrom], r, true, false);
  }
}

void GameTileList::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int i = tileAt(pos);
  if (m_reordering && e->button() == Qt::LeftButton && i >= 0 && handleRect(i).contains(pos)) {
    m_dragging = true;
    m_dragFrom = i;
    m_dropIndex = i;
    m_dragY = pos.y();
    // Pressing at y = 120 on a tile whose top is 86 stores 34, so the tile does not jump when the
    // drag begins.
    m_grabOffset = pos.y() - tileRect(i).top();
    update();
  }
  e->accept();
}

void GameTileList::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (m_dragging) {
    m_dragY = std::clamp(pos.y(), 0, std::max(0, height() - 1));
    // The drop row: as many of the other tiles as have their middle above the dragged one's.
    const int centre = m_dragY - m_grabOffset + m_heights[m_dragFrom] / 2;
    // y stacks the other tiles as if the dragged one were gone, so the thresholds do not shift
    // with the drop row. With three 76 px tiles and the first dragged to a centre of 150, the
    // others' middles are 38 and 124: above is 2 and it lands last.
    int y = 0, above = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
      if (i == m_dragFrom) continue;
      if (y + m_heights[i] / 2 < centre) ++above;
      y += m_heights[i] + kTileGap;
    }
    m_dropIndex = std::clamp(above, 0, int(m_tiles.size()) - 1);
    update();
    return;
  }
  const int i = tileAt(pos);
  if (i != m_hover) {
    m_hover = i;
    setCursor(i >= 0 && !m_reordering ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void GameTileList::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (m_dragging) {
    // The drag ends before onMove runs, since its handler may lead to new tiles and those must be
    // laid out without a drag.
    m_dragging = false;
    const int from = m_dragFrom, to = m_dropIndex;
    update();
    if (from != to && onMove) onMove(from, to);
    return;
  }
  if (m_reordering) return;
  const int i = tileAt(pos);
  if (i < 0) return;
  if (e->button() == Qt::RightButton) {
    if (onContextMenu) onContextMenu(i, pos);
  } else if (e->button() == Qt::LeftButton) {
    // The menu button lies inside the tile, so it is tested before the click counts as play.
    if (menuButtonRect(i).contains(pos)) {
      if (onMenu) onMenu(i, menuButtonRect(i));
    } else if (onPlay) {
      onPlay(i);
    }
  }
}

void GameTileList::leaveEvent(QEvent*) {
  if (m_hover != -1) {
    m_hover = -1;
    update();
  }
}
