#include "library/ui/game_tile_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "library/game_search.h"

namespace {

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
  bool dot = false;
};

double pillWidth(const Pill& pill, const QFont& font) { return textWidth(pill.label, font) + 20 + (pill.dot ? 10 : 0); }

void paintPill(QPainter& p, const QRectF& r, const Pill& pill, const QFont& font) {
  QColor fill = pill.colour;
  fill.setAlphaF(appTheme().dark ? 0.22 : 0.13);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(pillPath(r));
  double x = r.left() + 10;
  if (pill.dot) {
    p.setBrush(pill.colour);
    p.drawEllipse(QPointF(x + 3, r.center().y()), 3, 3);
    x += 10;
  }
  paintElidedText(p, QRectF(x, r.top(), r.right() - x - 8, r.height()), pill.label, font, pill.colour.darker(appTheme().dark ? 80 : 115));
}

QList<Pill> pillsOf(const GameTileList::Tile& tile) {
  QList<Pill> pills;
  const GameSettings& s = tile.entry.settings;
  pills.append({s.autoSize ? QStringLiteral("Tự Động")
                           : QString::number(s.width) + QStringLiteral(" × ") + QString::number(s.height),
                slate()});
  if (tile.entry.planGameId && tile.state.hasUpdate) pills.append({QStringLiteral("Có Bản Mới"), amber()});
  if (tile.state.running) pills.append({QStringLiteral("Đang Chạy"), green(), true});
  return pills;
}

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

}  // namespace

GameTileList::GameTileList(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  repaintOnTabState(this);
}

void GameTileList::setTiles(QList<Tile> tiles, bool reordering) {
  m_tiles = std::move(tiles);
  m_reordering = reordering;
  if (!reordering) m_dragging = false;
  const int h = int(m_tiles.size()) * (kTileHeight + kTileGap);
  if (height() != h || minimumHeight() != h) setFixedHeight(h);
  updateGeometry();
  update();
}

QSize GameTileList::sizeHint() const { return {400, int(m_tiles.size()) * (kTileHeight + kTileGap)}; }

QRect GameTileList::tileRect(int index) const { return QRect(0, index * (kTileHeight + kTileGap), width(), kTileHeight); }

QRect GameTileList::menuButtonRect(int index) const {
  const QRect r = tileRect(index);
  return QRect(r.right() - 8 - 36, r.center().y() - 18, 36, 36);
}

QRect GameTileList::handleRect(int index) const { return menuButtonRect(index); }

int GameTileList::tileAt(const QPoint& pos) const {
  if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width()) return -1;
  const int i = pos.y() / (kTileHeight + kTileGap);
  if (i >= m_tiles.size() || pos.y() - i * (kTileHeight + kTileGap) >= kTileHeight) return -1;
  return i;
}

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

  const double left = iconBox.right() + 12;
  const double right = rect.right() - 8 - 36 - 6;
  const double w = std::max(20.0, right - left);
  const QFont nameFont = appFont(16, 700);
  const QFont detailFont = appFont(12.5, 500);
  const QFont pillFont = appFont(11, 700);
  QStringList nameLines = wrapTextLines(tile.entry.name, nameFont, w, 2);
  double y = rect.top() + 10;
  const double nameLineH = QFontMetricsF(nameFont).height();
  if (nameLines.size() > 1) {
    paintTextLines(p, QRectF(left, y, w, nameLineH * 2), nameLines, nameFont, t.onSurface, Qt::AlignLeft);
    y += nameLineH * 2;
  } else {
    paintElidedText(p, QRectF(left, y, w, nameLineH), tile.entry.name, nameFont, t.onSurface);
    y += nameLineH;
  }
  const double detailH = QFontMetricsF(detailFont).height();
  paintElidedText(p, QRectF(left, y, w, detailH), detailsOf(tile.entry), detailFont, t.muted);
  y += detailH + 4;
  double x = left;
  for (const Pill& pill : pillsOf(tile)) {
    const double pw = std::min(pillWidth(pill, pillFont), right - x);
    if (pw < 24) break;
    paintPill(p, QRectF(x, y, pw, 20), pill, pillFont);
    x += pw + 6;
  }
  const QRectF button(rect.right() - 8 - 36, rect.center().y() - 18, 36, 36);
  if (m_reordering) paintHandle(p, button, t.muted);
  else paintDots(p, button, t.muted);
}

void GameTileList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int step = kTileHeight + kTileGap;
  const int first = std::max(0, e->rect().top() / step);
  const int last = std::min(int(m_tiles.size()) - 1, e->rect().bottom() / step);
  const std::optional<QString> open = openMenuGameId();
  for (int i = first; i <= last; ++i) {
    if (m_dragging && i == m_dragFrom) continue;
    // While dragging, the other tiles make room at the drop row.
    int row = i;
    if (m_dragging) {
      if (m_dragFrom < i && i <= m_dropIndex) row = i - 1;
      else if (m_dropIndex <= i && i < m_dragFrom) row = i + 1;
    }
    const Tile& tile = m_tiles[i];
    paintTile(p, tile, QRectF(0, row * step, width(), kTileHeight), open && *open == tile.entry.id, i == m_hover && !m_reordering);
  }
  if (m_dragging && m_dragFrom >= 0 && m_dragFrom < m_tiles.size()) {
    p.setOpacity(0.92);
    const QRectF r(0, m_dragY - m_grabOffset, width(), kTileHeight);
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
    m_grabOffset = pos.y() - tileRect(i).top();
    update();
  }
  e->accept();
}

void GameTileList::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (m_dragging) {
    m_dragY = std::clamp(pos.y(), 0, std::max(0, height() - 1));
    const int step = kTileHeight + kTileGap;
    const int centre = m_dragY - m_grabOffset + kTileHeight / 2;
    m_dropIndex = std::clamp(centre / step, 0, int(m_tiles.size()) - 1);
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
