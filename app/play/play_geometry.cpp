/*
 * Places a game frame inside the canvas, maps pointer positions back to game pixels, and derives
 * and limits screen and window sizes. The functions keep no state. The rectangle from fitGameRect
 * is what mapPointer expects, with the same frame size, so that a press lands on the pixel drawn
 * there.
 */
#include "play/play_geometry.h"

#include <QPoint>

#include <algorithm>
#include <cmath>

FrameRect fitGameRect(double aw, double ah, int fw, int fh, ScaleMode mode, double pixelScale) {
  if (!(aw > 0) || !(ah > 0) || fw <= 0 || fh <= 0) return {};
  if (mode == ScaleMode::stretch) return {0, 0, aw, ah};
  double s = std::min(aw / fw, ah / fh);
  if (mode == ScaleMode::integer) {
    // Whole screen pixels per game pixel: at 1.5 screen pixels per logical pixel a scale of 2
    // in logical pixels would be 3, one of 1 would be 1.5.
    const double ps = std::isfinite(pixelScale) && pixelScale > 0 ? pixelScale : 1.0;
    // Below one screen pixel per game pixel, flooring would give scale 0 and an empty picture, so
    // the unrounded scale goes on to the centring at the end.
    if (s * ps >= 1) {
      // The 1e-9 keeps a product just under a whole number from losing a step. Area 500 × 700,
      // frame 240 × 320, pixelScale 1.5: 3.125 becomes 3, so s is 2 and left is 10.
      s = std::floor(s * ps + 1e-9) / ps;
      // Starting on a screen pixel, every game pixel covers the same number of them.
      const double left = std::floor((aw - fw * s) / 2 * ps + 1e-9) / ps;
      const double top = std::floor((ah - fh * s) / 2 * ps + 1e-9) / ps;
      return {left, top, left + fw * s, top + fh * s};
    }
  } else {
    const double t = (aw / ah) / (double(fw) / fh) - 1;
    if (std::abs(t) < 0.02) return {0, 0, aw, ah};
  }
  const double left = (aw - fw * s) / 2;
  const double top = (ah - fh * s) / 2;
  return {left, top, left + fw * s, top + fh * s};
}

std::optional<QPoint> mapPointer(const FrameRect& rect, int fw, int fh, double px, double py, PointerPhase phase) {
  if (fw <= 0 || fh <= 0 || rect.isEmpty()) return std::nullopt;
  // Floor, not truncation: -0.5 must become -1, or a press just outside the left edge would count
  // as pixel 0.
  const double fx = std::floor((px - rect.left) * fw / (rect.right - rect.left));
  const double fy = std::floor((py - rect.top) * fh / (rect.bottom - rect.top));
  if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  if (phase == PointerPhase::Down && (fx < 0 || fy < 0 || fx >= fw || fy >= fh)) return std::nullopt;
  return QPoint(int(std::clamp(fx, 0.0, double(fw - 1))), int(std::clamp(fy, 0.0, double(fh - 1))));
}

namespace {

// Halves away from zero, as the screen sizes are specified.
int roundHalfAway(double v) { return int(std::round(v)); }

}  // namespace

QSize autoScreenSize(int base, double w, double h) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return {240, 320};
  // An 800 × 600 area with base 0 takes base 600 and gives 800 × 600. The longer side stops at
  // four times the base: 3000 × 600 with base 240 gives 960 × 240, not 1200 × 240.
  if (base < 120) base = std::clamp(roundHalfAway(std::min(w, h)), 350, 720);
  if (w > h) return {std::clamp(roundHalfAway(base * w / h), base, 4 * base), base};
  return {base, std::clamp(roundHalfAway(base * h / w), base, 4 * base)};
}

bool sameScreenSize(QSize a, std::optional<QSize> b) {
  return b && std::abs(a.width() - b->width()) <= 2 && std::abs(a.height() - b->height()) <= 2;
}

QSize clampWindowSize(QSizeF size) {
  const double w = std::isfinite(size.width()) ? size.width() : 8192;
  // Infinity and NaN become the upper limit. The clamp to ±1e9 comes before rounding because
  // converting a double beyond int's range is undefined.
  const double h = std::isfinite(size.height()) ? size.height() : 8192;
  return {std::clamp(roundHalfAway(std::clamp(w, -1e9, 1e9)), 400, 8192),
          std::clamp(roundHalfAway(std::clamp(h, -1e9, 1e9)), 300, 8192)};
}

double playChromeHeight(bool standalone) { return standalone ? 58 : 58 + 42; }

bool isUsableArea(QSizeF area) {
  return area.width() > 0 && area.height() > 0 && std::isfinite(area.width()) && std::isfinite(area.height());
}
