/*
 * Keeps a small animated scene, a tiled ground with a road, a bouncing block and a player steered
 * by keys or pointer, and paints it into a Framebuffer. Messages only change the recorded input
 * and the size; step() turns that input and the elapsed time into positions, and copy_frame()
 * paints the current state without advancing it. Two sizes are kept: the frame's own, and a scene
 * size raised to a minimum, which movement and layout use so that their arithmetic holds on tiny
 * screens.
 */
#include "frame_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr uint32_t kMinSceneWidth = 32;
constexpr uint32_t kMinSceneHeight = 48;
constexpr int32_t kTile = 16;
constexpr int32_t kPlayer = 14;
constexpr int32_t kBlock = 12;
constexpr int32_t kBar = 18;
constexpr uint64_t kMaxMarks = 20;
constexpr float kMaxStep = 0.1f;  // seconds; a long stall must not teleport the player
constexpr float kPlayerSpeed = 90;
constexpr float kBlockSpeed = 50;
constexpr float kDashSpeed = 30;

constexpr int32_t kUp = -1, kDown = -2, kLeft = -3, kRight = -4, kFire = -5, kSoftLeft = -6, kSoftRight = -7;
constexpr int32_t kDigit2 = 50, kDigit8 = 56, kDigit4 = 52, kDigit6 = 54, kDigit5 = 53;

constexpr uint32_t kTileOdd = 0xff388e3c;
constexpr uint32_t kTileEven = 0xff2e7d32;
constexpr uint32_t kRoad = 0xffa1887f;
constexpr uint32_t kDash = 0xfffff3e0;
constexpr uint32_t kBlockFill = 0xffff9800;
constexpr uint32_t kBlockOutline = 0xff5d4037;
constexpr uint32_t kPlayerFill = 0xff2962ff;
constexpr uint32_t kPlayerFlash = 0xffffeb3b;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kSoftHeld = 0xffc4b5fd;
constexpr uint32_t kSoftIdle = 0xff6d28d9;

// Truncates toward zero and saturates, since casting an out-of-range float is undefined. The
// largest int32_t rounds up to 2147483648 as a float, so the upper test has to be >= and not >.
int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

void outline(Framebuffer& f, int32_t x, int32_t y, int32_t size, uint32_t colour) {
  f.fill_rect(x, y, size, 1, colour);
  f.fill_rect(x, y + size - 1, size, 1, colour);
  f.fill_rect(x, y, 1, size, colour);
  f.fill_rect(x + size - 1, y, 1, size, colour);
}

// The effect of a black overlay of alpha 176 on rows [top, bottom) over columns [0, right).
void darken(Framebuffer& f, uint32_t top, uint32_t bottom, uint32_t right) {
  // The pixels are written directly, so the bounds are cut to the frame here. If top lies at or
  // below the cut bottom, nothing is drawn.
  bottom = std::min(bottom, f.height());
  right = std::min(right, f.width());
  for (uint32_t y = top; y < bottom; ++y) {
    uint32_t* row = f.pixels().data() + size_t(y) * f.width();
    for (uint32_t x = 0; x < right; ++x) {
      uint32_t p = row[x];
      // 79 is 255 - 176, the share of the old colour that shows through: a channel of 200 becomes
      // 200 * 79 / 255 = 61.
      uint32_t r = ((p >> 16) & 0xFF) * 79 / 255, g = ((p >> 8) & 0xFF) * 79 / 255, b = (p & 0xFF) * 79 / 255;
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace

FrameScene::FrameScene(uint32_t width, uint32_t height) {
  set_size(width, height);
  // 7 is half of kPlayer, which centres the player. set_size() has to come first, as it sets the
  // scene size read here.
  x_ = float(scene_width_ / 2 - 7);
  y_ = float(scene_height_ / 2 - 7);
}

std::unique_ptr<FrameScene> create_frame_scene(uint32_t width, uint32_t height) {
  return std::make_unique<FrameScene>(width, height);
}

void FrameScene::set_size(uint32_t width, uint32_t height) {
  width = std::min(width, kMaxScreenSide);
  height = std::min(height, kMaxScreenSide);
  // A size whose frame cannot be had is refused; the scene keeps the one it has.
  if (!screen_size_fits(width, height)) return;
  width_ = width;
  height_ = height;
  scene_width_ = std::max(width_, kMinSceneWidth);
  scene_height_ = std::max(height_, kMinSceneHeight);
}

bool FrameScene::held(int32_t code, int32_t digit) const {
  return std::any_of(held_.begin(), held_.end(), [&](int32_t k) { return k == code || k == digit; });
}

void FrameScene::handle_message(const HostMessage& message) {
  if (const auto* down = std::get_if<KeyDown>(&message)) {
    if (std::find(held_.begin(), held_.end(), down->key) == held_.end()) held_.push_back(down->key);
    if (down->key == kFire || down->key == kDigit5) flash_ = 1.0f;
    // A press of any key, fire included, ends the walk toward the pointer.
    following_ = false;
  } else if (const auto* up = std::get_if<KeyUp>(&message)) {
    held_.erase(std::remove(held_.begin(), held_.end(), up->key), held_.end());
  } else if (const auto* pointer = std::get_if<Pointer>(&message)) {
    // A release leaves the target alone, so the player walks on to the last point.
    if (pointer->kind != PointerKind::Release) {
      following_ = true;
      // Aims the player's centre, not its corner, at the pointer. Widening before the subtraction
      // lets x = 3 give -4.
      target_x_ = float(int64_t(pointer->x) - 7);
      target_y_ = float(int64_t(pointer->y) - 7);
    }
  } else if (std::holds_alternative<TypeChar>(message)) {
    ++typed_;
  } else if (const auto* resize = std::get_if<Resize>(&message)) {
    set_size(resize->width, resize->height);
  }
}

void FrameScene::step(SessionClock::duration since_previous) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_previous).count();
  float t = std::clamp(float(nanos % 1000000000) / 1e9f + float(nanos / 1000000000), 0.0f, kMaxStep);
  elapsed_ += t;

  // Opposite keys cancel out, and an arrow held with its digit counts once.
  float dx = float(held(kRight, kDigit6)) - float(held(kLeft, kDigit4));
  float dy = float(held(kDown, kDigit8)) - float(held(kUp, kDigit2));
  if (following_) {
    float vx = target_x_ - x_, vy = target_y_ - y_;
    float length = std::sqrt(vx * vx + vy * vy);
    // Closer than 2 pixels counts as arrived, which also keeps a zero length out of the division.
    // Any held keys then steer this step.
    if (length < 2) {
      following_ = false;
    } else {
      dx = vx / length;
      dy = vy / length;
    }
  }
  float w = float(scene_width_), h = float(scene_height_);
  x_ = std::min(std::max(w - kPlayer, 0.0f), std::max(0.0f, x_ + kPlayerSpeed * dx * t));
  // Keeps the player between the two bars: 32 is kPlayer plus kBar. At the minimum height of 48
  // the lower limit, 16, is raised to 18, so y stays at 18.
  y_ = std::min(std::max(h - 32, float(kBar)), std::max(float(kBar), y_ + kPlayerSpeed * dy * t));

  float p = block_ + kBlockSpeed * block_direction_ * t;
  float limit = std::max(w - kBlock, 0.0f);
  if (p < 0 || p > limit) {
    block_direction_ = -block_direction_;
    // Without the clamp, a block still outside after the next, shorter step would turn round again
    // and stick at the edge.
    p = std::clamp(p, 0.0f, limit);
  }
  block_ = p;
  flash_ = std::max(0.0f, flash_ - 3 * t);
}

void FrameScene::copy_frame(Framebuffer& frame) {
  frame.resize(width_, height_);
  const int32_t W = int32_t(scene_width_), H = int32_t(scene_height_);
  const int32_t span = std::min(int32_t(frame.width()), W);

  for (int32_t r = 0; r * kTile < H; ++r) {
    for (int32_t c = 0; c * kTile < W; ++c) {
      frame.fill_rect(kTile * c, kTile * r, kTile, kTile, (r + c) % 2 ? kTileOdd : kTileEven);
    }
  }

  const int32_t road = 2 * H / 3;
  frame.fill_rect(0, road, span, 20, kRoad);
  // One dash and its gap take 24 pixels, so the pattern repeats there. After 1 second, 30 % 24 = 6
  // starts the first dash at -6, which keeps the left edge covered as the dashes move left.
  const int32_t offset = -(to_int(elapsed_ * kDashSpeed) % 24);
  for (int32_t x0 = offset; x0 < W; x0 += 24) frame.fill_rect(x0, road + 9, 12, 2, kDash);

  const int32_t bx = to_int(block_), by = 7 * H / 20;
  frame.fill_rect(bx, by, kBlock, kBlock, kBlockFill);
  outline(frame, bx, by, kBlock, kBlockOutline);

  const int32_t px = to_int(x_), py = to_int(y_);
  frame.fill_rect(px, py, kPlayer, kPlayer, flash_ > 0 ? kPlayerFlash : kPlayerFill);
  outline(frame, px, py, kPlayer, kWhite);

  // Darkening works on what is already painted, so the marks and soft-key boxes come after it to
  // keep their full colours.
  darken(frame, 0, uint32_t(kBar), uint32_t(span));
  for (uint64_t k = 0; k < std::min(typed_, kMaxMarks); ++k) frame.fill_rect(4 + 9 * int32_t(k), 5, 7, 8, kWhite);
  darken(frame, uint32_t(std::max(H - kBar, 0)), uint32_t(H), uint32_t(span));

  frame.fill_rect(4, H - 14, 30, 10, held(kSoftLeft, kSoftLeft) ? kSoftHeld : kSoftIdle);
  frame.fill_rect(W - 34, H - 14, 30, 10, held(kSoftRight, kSoftRight) ? kSoftHeld : kSoftIdle);
}

}  // namespace kv
