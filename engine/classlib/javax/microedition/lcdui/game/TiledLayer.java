package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

/**
 * A grid of cells, each empty (0), a static tile of the tile image (1..tileCount, numbered row
 * by row) or an animated tile (-1..-animatedCount) that stands for a static tile the game can
 * change at any time. Every index stored in a cell is valid when stored; shrinking the tile set
 * clears the cells and the animated tiles so that this stays true. The layer's size is always
 * columns x cellWidth by rows x cellHeight, and a grid or tile size whose product does not fit
 * in an int is refused.
 */
public class TiledLayer extends Layer {
    private final int rows;
    private final int columns;
    private final int[] cells;
    private Image image;
    private int cellWidth, cellHeight;
    private int tileCount;
    private int tilesPerRow;
    private int[] animated = new int[4];
    private int animatedCount;

    public TiledLayer(int columns, int rows, Image image, int tileWidth, int tileHeight) {
        super(extent(columns, tileWidth, rows), extent(rows, tileHeight, columns));
        if (image == null) throw new NullPointerException();
        checkTiles(image, tileWidth, tileHeight);
        this.columns = columns;
        this.rows = rows;
        cells = new int[columns * rows];
        useTiles(image, tileWidth, tileHeight);
    }

    // A side of the layer, or -1 (refused by the layer) for a bad count or size, or when the
    // side or the cell count would not fit in an int.
    private static int extent(int count, int size, int otherCount) {
        long side = (long) count * size;
        if (count < 1 || size < 1 || side > Integer.MAX_VALUE || (long) count * otherCount > Integer.MAX_VALUE) {
            return -1;
        }
        return (int) side;
    }

    private static void checkTiles(Image image, int tw, int th) {
        if (tw < 1 || th < 1 || image.getWidth() % tw != 0 || image.getHeight() % th != 0) {
            throw new IllegalArgumentException();
        }
    }

    private void useTiles(Image image, int tw, int th) {
        this.image = image;
        cellWidth = tw;
        cellHeight = th;
        tilesPerRow = image.getWidth() / tw;
        tileCount = tilesPerRow * (image.getHeight() / th);
    }

    // ---- animated tiles ----

    public int createAnimatedTile(int staticTileIndex) {
        if (staticTileIndex < 0 || staticTileIndex > tileCount) throw new IndexOutOfBoundsException();
        if (animatedCount == animated.length) {
            int[] grown = new int[animated.length * 2];
            System.arraycopy(animated, 0, grown, 0, animatedCount);
            animated = grown;
        }
        animated[animatedCount++] = staticTileIndex;
        return -animatedCount;
    }

    public void setAnimatedTile(int animatedTileIndex, int staticTileIndex) {
        if (staticTileIndex < 0 || staticTileIndex > tileCount) throw new IndexOutOfBoundsException();
        animated[animatedSlot(animatedTileIndex)] = staticTileIndex;
    }

    public int getAnimatedTile(int animatedTileIndex) {
        return animated[animatedSlot(animatedTileIndex)];
    }

    private int animatedSlot(int animatedTileIndex) {
        int k = -animatedTileIndex - 1;
        if (k < 0 || k >= animatedCount) throw new IndexOutOfBoundsException();
        return k;
    }

    // ---- cells ----

    private void checkIndex(int tileIndex) {
        if (tileIndex < -animatedCount || tileIndex > tileCount) throw new IndexOutOfBoundsException();
    }

    public void setCell(int col, int row, int tileIndex) {
        int at = cellAt(col, row);
        checkIndex(tileIndex);
        cells[at] = tileIndex;
    }

    public int getCell(int col, int row) {
        return cells[cellAt(col, row)];
    }

    private int cellAt(int col, int row) {
        if (col < 0 || col >= columns || row < 0 || row >= rows) throw new IndexOutOfBoundsException();
        return row * columns + col;
    }

    public void fillCells(int col, int row, int numCols, int numRows, int tileIndex) {
        if (numCols < 0 || numRows < 0) throw new IllegalArgumentException();
        if (col < 0 || row < 0 || (long) col + numCols > columns || (long) row + numRows > rows) {
            throw new IndexOutOfBoundsException();
        }
        checkIndex(tileIndex);
        for (int r = row; r < row + numRows; r++) {
            int base = r * columns;
            for (int c = col; c < col + numCols; c++) cells[base + c] = tileIndex;
        }
    }

    public int getCellWidth() { return cellWidth; }
    public int getCellHeight() { return cellHeight; }
    public int getColumns() { return columns; }
    public int getRows() { return rows; }

    public void setStaticTileSet(Image image, int tileWidth, int tileHeight) {
        if (image == null) throw new NullPointerException();
        checkTiles(image, tileWidth, tileHeight);
        int w = extent(columns, tileWidth, rows), h = extent(rows, tileHeight, columns);
        if (w < 0 || h < 0) throw new IllegalArgumentException();
        int oldCount = tileCount;
        useTiles(image, tileWidth, tileHeight);
        setSize(w, h);
        if (tileCount < oldCount) {
            for (int i = 0; i < cells.length; i++) cells[i] = 0;
            animatedCount = 0;
        }
    }

    // ---- what the sprite's collision test reads (not overridable by a game's subclass) ----

    // The static tile a cell shows now: 0 for none.
    int resolvedTile(int col, int row) {
        int t = cells[row * columns + col];
        return t < 0 ? animated[-t - 1] : t;
    }

    Image tileImage() { return image; }
    int tileWidth() { return cellWidth; }
    int tileHeight() { return cellHeight; }
    int tileX(int tile) { return ((tile - 1) % tilesPerRow) * cellWidth; }
    int tileY(int tile) { return ((tile - 1) / tilesPerRow) * cellHeight; }

    // ---- painting ----

    public void paint(Graphics g) {
        if (g == null) throw new NullPointerException();
        if (!visible) return;
        // Only the cells under the clip are visited, so a huge map costs what is on screen.
        long rx = (long) g.getClipX() - x, ry = (long) g.getClipY() - y;
        int cw = g.getClipWidth(), ch = g.getClipHeight();
        if (rx + cw <= 0 || ry + ch <= 0) return;
        long col0 = Math.max(0, rx / cellWidth), col1 = Math.min(columns - 1, (rx + cw - 1) / cellWidth);
        long row0 = Math.max(0, ry / cellHeight), row1 = Math.min(rows - 1, (ry + ch - 1) / cellHeight);
        if (col0 > col1 || row0 > row1) return;
        for (int row = (int) row0; row <= row1; row++) {
            for (int col = (int) col0; col <= col1; col++) {
                int t = resolvedTile(col, row);
                if (t <= 0) continue;
                g.drawRegion(image, tileX(t), tileY(t), cellWidth, cellHeight, Sprite.TRANS_NONE,
                             x + col * cellWidth, y + row * cellHeight, Graphics.TOP | Graphics.LEFT);
            }
        }
    }
}
