// The picture scaler gives exactly what Qt's painter draws for an opaque 32-bit image scaled
// unsmoothed into a rectangle, for whole and fractional factors, rectangles starting between
// pixels and pictures made smaller; a whole factor is the plain repetition of every pixel; and
// what it cannot do it refuses without touching its output.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "play/picture_scale.h"

namespace {

QImage pattern(int w, int h, quint32 seed) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = ((quint32(y * w + x) * 2654435761u) ^ seed) | 0xFF000000u;
  }
  return img;
}

// The painter's own draw onto black, and the pixels the scaler covers must be all it changed.
QImage painterDraw(const QImage& src, const QRectF& target, QSize canvas) {
  QImage out(canvas, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  p.drawImage(target, src);
  return out;
}

// Where the scaler's output lands on the same canvas.
QImage placed(const QImage& scaled, const QRect& at, QSize canvas) {
  QImage out(canvas, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  p.drawImage(at.topLeft(), scaled);
  return out;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

TEST(PictureScaler, MatchesThePaintersUnsmoothedDraw) {
  struct Case {
    const char* name;
    int sw, sh;
    QRectF target;
  };
  const Case cases[] = {
      {"whole 2 at the origin", 240, 320, {0, 0, 480, 640}},
      {"whole 3 offset", 240, 320, {17, 5, 720, 960}},
      {"whole 4", 128, 128, {3, 9, 512, 512}},
      {"whole 7", 32, 20, {1, 2, 224, 140}},
      {"1:1", 176, 208, {10, 20, 176, 208}},
      {"Stars at 2.85", 505, 360, {0, 0, 1440, 1026}},
      {"fit at 0.95", 505, 360, {2.5, 0, 479.75, 342}},
      {"fractional edges", 240, 320, {12.3, 7.71, 701.4, 899.9}},
      {"half-pixel edges", 240, 320, {0.5, 0.5, 480, 640}},
      {"stretched unevenly", 176, 220, {0, 0, 1000, 333}},
      {"made smaller", 640, 480, {4, 4, 201, 150}},
      {"whole 2 from a fractional corner", 100, 80, {0.25, 0.75, 200, 160}},
      {"one pixel", 1, 1, {3, 3, 37, 41}},
  };
  PictureScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage src = pattern(c.sw, c.sh, 0x5a5a5a);
    const QSize canvas(int(c.target.right()) + 3, int(c.target.bottom()) + 3);
    QImage scaled;
    const QRect at = scaler.scale(src, c.target, scaled);
    ASSERT_FALSE(at.isEmpty());
    EXPECT_EQ(scaled.size(), at.size());
    EXPECT_EQ(differing(placed(scaled, at, canvas), painterDraw(src, c.target, canvas)), 0);
    // The next frame into the same buffer, as the canvas gives it.
    const QImage next = pattern(c.sw, c.sh, 0x123456);
    ASSERT_EQ(scaler.scale(next, c.target, scaled), at);
    EXPECT_EQ(differing(placed(scaled, at, canvas), painterDraw(next, c.target, canvas)), 0);
  }
  // A sweep of small pictures over scales from 0.3 to 6.9 and corners in steps of 0.125.
  for (int i = 0; i < 64; ++i) {
    const int sw = 1 + (i * 7) % 41, sh = 1 + (i * 11) % 29;
    const double sx = 0.3 + 0.1 * ((i * 13) % 67), sy = (i % 3 == 0) ? sx : 0.3 + 0.1 * ((i * 5) % 67);
    const QRectF target(0.125 * (i % 17), 0.125 * ((i * 3) % 19), sw * sx, sh * sy);
    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " into " << target.x() << "," << target.y() << " "
                                    << target.width() << "x" << target.height());
    const QImage src = pattern(sw, sh, quint32(i));
    const QSize canvas(int(target.right()) + 3, int(target.bottom()) + 3);
    QImage scaled;
    const QRect at = scaler.scale(src, target, scaled);
    if (at.isEmpty()) {
      // A rectangle that covers no pixel centre: the painter draws nothing either.
      EXPECT_EQ(differing(painterDraw(src, target, canvas), placed(QImage(), QRect(), canvas)), 0);
      continue;
    }
    EXPECT_EQ(differing(placed(scaled, at, canvas), painterDraw(src, target, canvas)), 0);
  }
}

// Straight into an image: only inside the clip, and there what a painter clipped to it draws.
TEST(PictureScaler, WritesIntoAnImageOnlyWithinTheClip) {
  struct Case {
    const char* name;
    QRectF target;
    QRegion clip;
  };
  const Case cases[] = {
      {"whole 3, two rectangles", {4, 4, 720, 960}, QRegion(10, 10, 100, 50) + QRegion(300, 500, 200, 300)},
      {"fractional, a band across the edge", {0.5, 3.25, 701.4, 899.9}, QRegion(0, 400, 760, 30)},
      {"fractional, the whole image", {12.3, 7.71, 701.4, 899.9}, QRegion(0, 0, 760, 960)},
      {"clip outside the picture", {100, 100, 240, 320}, QRegion(0, 0, 50, 50)},
  };
  PictureScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage src = pattern(240, 320, 0x777);
    const QSize canvas(760, 960);
    QImage want(canvas, QImage::Format_RGB32);
    want.fill(Qt::darkCyan);
    {
      QPainter p(&want);
      p.setClipRegion(c.clip);
      p.drawImage(c.target, src);
    }
    QImage got(canvas, QImage::Format_ARGB32_Premultiplied);
    got.fill(Qt::darkCyan);
    ASSERT_TRUE(scaler.scaleInto(src, c.target, got, c.clip));
    EXPECT_EQ(differing(got.convertToFormat(QImage::Format_RGB32), want), 0);
  }
  QImage narrow(10, 10, QImage::Format_RGB16);
  EXPECT_FALSE(scaler.scaleInto(pattern(8, 8, 1), QRectF(0, 0, 10, 10), narrow, QRegion(0, 0, 10, 10)));
}

TEST(PictureScaler, AWholeFactorRepeatsEveryPixel) {
  PictureScaler scaler;
  for (int k = 2; k <= 9; ++k) {
    SCOPED_TRACE(k);
    const QImage src = pattern(37, 23, quint32(k));
    QImage scaled;
    ASSERT_EQ(scaler.scale(src, QRectF(5, 6, 37 * k, 23 * k), scaled), QRect(5, 6, 37 * k, 23 * k));
    ASSERT_EQ(scaled.size(), QSize(37 * k, 23 * k));
    int wrong = 0;
    for (int y = 0; y < scaled.height(); ++y)
      for (int x = 0; x < scaled.width(); ++x) wrong += scaled.pixel(x, y) != src.pixel(x / k, y / k);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PictureScaler, RefusesWhatItCannotScaleAndLeavesItsOutput) {
  PictureScaler scaler;
  QImage out = pattern(3, 3, 1);
  const QImage before = out;
  EXPECT_TRUE(scaler.scale(QImage(), QRectF(0, 0, 10, 10), out).isEmpty());
  EXPECT_TRUE(scaler.scale(QImage(8, 8, QImage::Format_RGB16), QRectF(0, 0, 10, 10), out).isEmpty());
  EXPECT_TRUE(scaler.scale(pattern(8, 8, 1), QRectF(0, 0, 0, 10), out).isEmpty());
  EXPECT_TRUE(scaler.scale(pattern(8, 8, 1), QRectF(0, 0, 40000, 10), out).isEmpty());
  EXPECT_TRUE(scaler.scale(pattern(8, 8, 1), QRectF(0, 0, qQNaN(), 10), out).isEmpty());
  EXPECT_TRUE(out == before);
}

}  // namespace
