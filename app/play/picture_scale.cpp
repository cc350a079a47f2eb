#include "play/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The painter's 16.16 steps hold no more than this many pixels.
constexpr double kMaxExtent = 0x7fff;

// Each pixel of a row repeated K times: with K a constant the compiler writes it with wide
// stores.
template <int K>
void repeatRow(const quint32* from, int w, quint32* to) {
  for (int x = 0; x < w; ++x)
    for (int i = 0; i < K; ++i) to[x * K + i] = from[x];
}

void repeatRow(const quint32* from, int w, int k, quint32* to) {
  switch (k) {
    case 2: return repeatRow<2>(from, w, to);
    case 3: return repeatRow<3>(from, w, to);
    case 4: return repeatRow<4>(from, w, to);
    default:
      for (int x = 0; x < w; ++x) {
        const quint32 v = from[x];
        for (int i = 0; i < k; ++i) *to++ = v;
      }
  }
}

void gatherRow(const quint32* from, const int* columns, int w, quint32* to) {
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const quint32 a = from[columns[x]], b = from[columns[x + 1]];
    const quint32 c = from[columns[x + 2]], d = from[columns[x + 3]];
    to[x] = a;
    to[x + 1] = b;
    to[x + 2] = c;
    to[x + 3] = d;
  }
  for (; x < w; ++x) to[x] = from[columns[x]];
}

// Source index per screen pixel from first on, n of them, as the painter steps: a 16.16
// position starting half a pixel into the first screen pixel, less one unit, advanced by the
// truncated step. Clamped to the source, as a rounding at the far edge could step past it.
void stepTable(double edge, int first, double step, int n, int size, std::vector<int>& out) {
  const int is = int(0x00010000 * step);
  const quint32 base = quint32(std::ceil((first + 0.5 - edge) * step * 65536) - 1);
  // The painter leaves out a last pixel that steps past the source's edge.
  if (n > 0 && int((base + quint32(is) * quint32(n - 1)) >> 16) >= size) --n;
  out.resize(size_t(std::max(n, 0)));
  quint32 at = base;
  for (int i = 0; i < n; ++i, at += quint32(is)) out[size_t(i)] = std::min(int(at >> 16), size - 1);
}

}  // namespace

void PictureScaler::makeTables(int sw, int sh, const QRectF& target) {
  m_source = QSize(sw, sh);
  m_target = target;
  // The pixels the painter covers: the rectangle rounded as QRectF::toRect() rounds it.
  const QRect round = target.toRect();
  stepTable(target.left(), round.left(), sw / target.width(), round.width(), sw, m_columns);
  stepTable(target.top(), round.top(), sh / target.height(), round.height(), sh, m_rows);
  m_pixels = QRect(round.topLeft(), QSize(int(m_columns.size()), int(m_rows.size())));
  const QRect pixels = m_pixels;
  // A whole factor from the rectangle's own corner: the tables say it, column k*x being x.
  m_whole = 0;
  if (pixels.width() % sw == 0 && pixels.height() == pixels.width() / sw * sh) {
    const int k = pixels.width() / sw;
    bool whole = k >= 2;
    for (int i = 0; whole && i < pixels.width(); ++i) whole = m_columns[size_t(i)] == i / k;
    for (int i = 0; whole && i < pixels.height(); ++i) whole = m_rows[size_t(i)] == i / k;
    if (whole) m_whole = k;
  }
}

bool PictureScaler::prepare(const QImage& src, const QRectF& target) {
  if (src.isNull() || src.depth() != 32) return false;
  const QRectF t = target.normalized();
  if (!(t.width() > 0) || !(t.height() > 0) || !(std::abs(t.left()) < kMaxExtent) ||
      !(std::abs(t.top()) < kMaxExtent) || !(t.width() < kMaxExtent) || !(t.height() < kMaxExtent))
    return false;
  if (m_source != src.size() || m_target != t) makeTables(src.width(), src.height(), t);
  return !m_pixels.isEmpty();
}

bool PictureScaler::scaleInto(const QImage& src, const QRectF& target, QImage& into, const QRegion& clip) {
  const QImage::Format f = into.format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return false;
  if (!prepare(src, target)) return false;
  const QRect pixels = m_pixels & into.rect();
  // Written through the engine's own view of the pixels: a detach here would leave the
  // painter drawing into the old copy.
  uchar* const bits = const_cast<uchar*>(into.constBits());
  const qsizetype bpl = into.bytesPerLine();
  for (const QRect& part : clip & pixels) {
    const size_t bytes = size_t(part.width()) * 4;
    const int* columns = m_columns.data() + (part.left() - m_pixels.left());
    int last = -1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      const int sy = m_rows[size_t(y - m_pixels.top())];
      auto* to = reinterpret_cast<quint32*>(bits + y * bpl) + part.left();
      if (sy == last) {
        std::memcpy(to, reinterpret_cast<const uchar*>(to) - bpl, bytes);
        continue;
      }
      gatherRow(reinterpret_cast<const quint32*>(src.constScanLine(sy)), columns, part.width(), to);
      last = sy;
    }
  }
  return true;
}

QRect PictureScaler::scale(const QImage& src, const QRectF& target, QImage& out) {
  if (!prepare(src, target)) return {};
  const QRect pixels = m_pixels;
  const int sw = src.width();
  if (out.size() != pixels.size() || out.format() != src.format()) out = QImage(pixels.size(), src.format());
  if (out.isNull()) return {};
  out.setDevicePixelRatio(1);

  const int w = pixels.width();
  const size_t rowBytes = size_t(w) * 4;
  int last = -1;
  const uchar* lastRow = nullptr;
  for (int y = 0; y < pixels.height(); ++y) {
    const int sy = m_rows[size_t(y)];
    uchar* row = out.scanLine(y);
    if (sy == last) {
      std::memcpy(row, lastRow, rowBytes);
      continue;
    }
    const auto* from = reinterpret_cast<const quint32*>(src.constScanLine(sy));
    auto* to = reinterpret_cast<quint32*>(row);
    if (m_whole) {
      repeatRow(from, sw, m_whole, to);
    } else {
      gatherRow(from, m_columns.data(), w, to);
    }
    last = sy;
    lastRow = row;
  }
  return pixels;
}
