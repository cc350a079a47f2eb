// The games tab's list of tiles, one per library game, painted by one widget that draws only
// the rows in view; the actions of a tile's menu. UI thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/game_entry.h"

// The actions of a tile's menu, in their order.
enum class TileAction { play, window, stop, settings, rename, duplicate, remove };
struct TileMenuItem {
  TileAction action;
  QString label;
};
// What a tile shows and offers, for the entry in this process.
struct TileState {
  bool running = false;           // here or in another live window
  bool ownWindowAllowed = false;  // the main window, and no other window runs it
  bool hasUpdate = false;
};
QList<TileMenuItem> tileMenuItems(const TileState& state);

// The games tab's state for the process, drawn by its widgets: the id of the game whose tile menu
// is open (that tile is drawn highlighted) and the notice the user hid. A widget given to
// repaintOnTabState repaints on every change.
std::optional<QString> openMenuGameId();
void setOpenMenuGameId(std::optional<QString> id);
std::optional<QString> hiddenNoticeText();
void setHiddenNoticeText(QString text);
void repaintOnTabState(QWidget* w);

// The list of tiles.
class GameTileList final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameTileList)

 public:
  struct Tile {
    GameEntry entry;
    TileState state;
  };
  explicit GameTileList(QWidget* parent = nullptr);
  void setTiles(QList<Tile> tiles, bool reordering);
  const QList<Tile>& tiles() const { return m_tiles; }
  bool reordering() const { return m_reordering; }
  QRect tileRect(int index) const;
  QRect menuButtonRect(int index) const;
  QRect handleRect(int index) const;
  int tileAt(const QPoint& pos) const;
  // For the screen probe (shell/ui/ui_probe.h): each tile by its game's name.
  Q_INVOKABLE QVariantList probeItems() const;
  // The row a dragged tile would land on; -1 while nothing is dragged.
  int dropIndex() const { return m_dragging ? m_dropIndex : -1; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, 0}; }
  // A tile is as high as its name, details and pills need at the list's width, at least this,
  // with the gap under it.
  static constexpr int kMinTileHeight = 76;
  static constexpr int kTileGap = 10;

  std::function<void(int index)> onPlay;
  std::function<void(int index, QRect anchorInList)> onMenu;
  std::function<void(int index, QPoint pos)> onContextMenu;
  std::function<void(int from, int to)> onMove;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void paintTile(class QPainter& p, const Tile& tile, const QRectF& rect, bool highlighted, bool hovered);
  const QImage& iconOf(const GameEntry& entry);
  void relayout();
  int contentHeight() const;
  QList<int> rowTops() const;

  QList<Tile> m_tiles;
  QList<int> m_tops;
  QList<int> m_heights;
  bool m_reordering = false;
  int m_hover = -1;
  bool m_dragging = false;
  int m_dragFrom = -1;
  int m_dropIndex = -1;
  int m_dragY = 0;
  int m_grabOffset = 0;
  struct CachedIcon {
    QByteArray bytes;
    QImage image;
  };
  QHash<QString, CachedIcon> m_icons;  // by game id
};
