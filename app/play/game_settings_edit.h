// The choices of the game settings page as plain values: which screen-size option a game's
// settings select, the settings a choice gives, the custom size typed in its dialog, and the
// one-line summary of the keypad. Every function takes the stored GameSettings and returns new
// ones; the page stores them and redraws from the store.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "library/game_settings.h"

// 240 × 320, 320 × 240, 360 × 640, 480 × 800.
const QList<QSize>& screenSizePresets();
inline constexpr int kAutoBaseChoices[] = {0, 240, 320, 360, 480};
inline constexpr int kFpsChoices[] = {10, 15, 20, 30, 60};

// "auto", "custom", or a preset's value ("240×320").
QString screenSizeChoice(const GameSettings& settings);
bool isCustomScreenSize(const GameSettings& settings);
QString presetValue(QSize size);
// The settings after choosing "auto", a preset value, or "custom" with the size its dialog gave
// (none: unchanged).
GameSettings withScreenSizeChoice(const GameSettings& settings, const QString& choice,
                                  std::optional<QSize> customSize = std::nullopt);
// The custom size dialog's fields: both whole numbers (spaces trimmed), each clamped to
// 96..8192; none when either is not a whole number.
std::optional<QSize> parseCustomScreenSize(const QString& width, const QString& height);
// The resolution option selected: autoBase when offered, else 0.
int autoBaseChoice(const GameSettings& settings);

// The hidden keys that are not extra character keys (extra keys merely not switched on do not count).
int hiddenStandardKeys(const GameSettings& settings);
// "Đang Hiện" / "Đang Tắt", "Ẩn n Nút" when some standard key is hidden, "Đã Sắp Xếp" with a
// saved layout; joined with " · ".
QString keypadSummary(const GameSettings& settings);
