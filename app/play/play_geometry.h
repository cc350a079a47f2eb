// The arithmetic of the game area: where a frame is drawn inside the canvas for a scale mode,
// which game pixel a pointer position hits, which screen size the game gets in automatic mode,
// and the size limits of a fixed game screen. Sizes are logical pixels; screen sizes integers.
#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>

#include "library/game_settings.h"
#include "core_client/game_core.h"

// The picture's rectangle inside the canvas (doubles; empty when there is nothing to draw).
struct FrameRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool isEmpty() const { return left >= right || top >= bottom; }
  bool operator==(const FrameRect&) const = default;
};

// Frame fw × fh in an area aw × ah: stretch fills the area; integer scales by a whole factor
// of screen pixels (pixelScale of them to a logical pixel; below 1 unrounded); fit keeps the
// aspect ratio unless it is within 2 % of the area's, and then fills the area. Centred.
FrameRect fitGameRect(double aw, double ah, int fw, int fh, ScaleMode mode, double pixelScale = 1.0);

// The game pixel that a pointer at (px, py) over the canvas reaches, or none: none without a
// picture, and for a press outside it (a press on the black border reaches no game). Moves and
// releases outside the picture arrive at the nearest edge pixel.
std::optional<QPoint> mapPointer(const FrameRect& rect, int fw, int fh, double px, double py, PointerPhase phase);

// The automatic screen size for an area w × h and the game's resolution base (below 120: the
// shorter side, clamped to 350..720); (240, 320) for an area that is empty, infinite or NaN.
QSize autoScreenSize(int base, double w, double h);
// Within 2 px in each dimension; never the same as none.
bool sameScreenSize(QSize a, std::optional<QSize> b);
// Rounded, the width clamped to 400..8192 and the height to 300..8192.
QSize clampWindowSize(QSizeF size);
// The window's height beside the game area: 58, and 42 more for the main window's bars.
double playChromeHeight(bool standalone);
// An area worth measuring: both sides greater than 0 and finite.
bool isUsableArea(QSizeF area);
