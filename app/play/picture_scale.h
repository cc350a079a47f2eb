// The game picture's nearest-neighbour scale into screen pixels, for the canvas to copy 1:1.
// It samples exactly as Qt's raster painter does when it draws an opaque 32-bit image
// unsmoothed into a rectangle (the screen pixels whose centres lie inside the rectangle, each
// taking the source pixel that a 16.16 step from the rectangle's edge reaches), so the picture
// is the same pixel for pixel; what differs is the speed: a source row read once for all the
// screen rows that show it (those copied), a whole factor repeating each pixel k times, a
// fractional one through a column table made once per size.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <vector>

class PictureScaler final {
 public:
  // Scales the 32-bit image src to fill target (screen pixels) into out and returns the screen
  // pixels that out covers. out keeps its buffer from call to call when the size and format
  // stay (a new buffer a frame costs its page faults). An empty rectangle, out untouched, for
  // an image that is not 32-bit, a target that covers no pixel or one beyond the painter's
  // 16.16 range.
  QRect scale(const QImage& src, const QRectF& target, QImage& out);
  // The same picture written straight into the 32-bit image into (its pixel (0, 0) the screen
  // pixel (0, 0)) within clip alone, as a painter clipped there would draw it: no buffer and no
  // copy between. The image is written in place, shared or not, as a painter's engine writes
  // it. False, nothing written, where scale() would give an empty rectangle or into is not an
  // opaque 32-bit format.
  bool scaleInto(const QImage& src, const QRectF& target, QImage& into, const QRegion& clip);

 private:
  bool prepare(const QImage& src, const QRectF& target);
  void makeTables(int sw, int sh, const QRectF& target);

  // The tables of the last size: source column per screen column, source row per screen row.
  QSize m_source;
  QRectF m_target;
  QRect m_pixels;
  std::vector<int> m_columns;
  std::vector<int> m_rows;
  int m_whole = 0;  // the factor, when every source pixel covers k x k screen pixels from (0, 0)
};
