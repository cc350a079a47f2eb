/*
 * Translates between a game's stored settings and the option values its settings page shows. The
 * size choice travels as text: screenSizeChoice produces it and withScreenSizeChoice takes it
 * back, both relying on presetValue for the presets. Nothing here stores anything or keeps state
 * between calls.
 */
#include "play/game_settings_edit.h"

#include "play/keypad_layout.h"

#include <QStringList>

#include <algorithm>

const QList<QSize>& screenSizePresets() {
  static const QList<QSize> presets = {QSize(240, 320), QSize(320, 240), QSize(360, 640), QSize(480, 800)};
  return presets;
}

// The separator is the sign ×, not the letter x. withScreenSizeChoice matches against this same
// text.
QString presetValue(QSize size) { return QString::number(size.width()) + u'×' + QString::number(size.height()); }

bool isCustomScreenSize(const GameSettings& settings) {
  return !settings.autoSize && !screenSizePresets().contains(QSize(settings.width, settings.height));
}

QString screenSizeChoice(const GameSettings& settings) {
  if (settings.autoSize) return QStringLiteral("auto");
  if (isCustomScreenSize(settings)) return QStringLiteral("custom");
  return presetValue(QSize(settings.width, settings.height));
}

GameSettings withScreenSizeChoice(const GameSettings& settings, const QString& choice, std::optional<QSize> customSize) {
  GameSettings out = settings;
  if (choice == QLatin1String("auto")) {
    // The stored size stays, so "custom" proposes it again.
    out.autoSize = true;
    return out;
  }
  if (choice == QLatin1String("custom")) {
    // A cancelled size dialog leaves everything as it was, autoSize included.
    if (!customSize) return settings;
    out.autoSize = false;
    out.width = customSize->width();
    out.height = customSize->height();
    return out;
  }
  for (const QSize& preset : screenSizePresets()) {
    if (presetValue(preset) != choice) continue;
    out.autoSize = false;
    out.width = preset.width();
    out.height = preset.height();
    return out;
  }
  // A choice that matches no option changes nothing.
  return settings;
}

std::optional<QSize> parseCustomScreenSize(const QString& width, const QString& height) {
  bool okW = false, okH = false;
  const qlonglong w = width.trimmed().toLongLong(&okW);
  const qlonglong h = height.trimmed().toLongLong(&okH);
  if (!okW || !okH) return std::nullopt;
  // An entry of 50 by 9000 gives 96 by 8192. The clamp works on 64-bit values before the narrowing
  // to int, so 5000000000 gives 8192 and not a wrapped number.
  return QSize(int(std::clamp<qlonglong>(w, 96, 8192)), int(std::clamp<qlonglong>(h, 96, 8192)));
}

int autoBaseChoice(const GameSettings& settings) {
  for (int base : kAutoBaseChoices)
    if (base == settings.autoBase) return base;
  return 0;
}

int hiddenStandardKeys(const GameSettings& settings) { return hiddenStandardKeyCount(settings.hiddenKeys); }

QString keypadSummary(const GameSettings& settings) {
  QStringList parts;
  // A shown keypad with two hidden standard keys and a saved layout reads "Đang Hiện · Ẩn 2 Nút ·
  // Đã Sắp Xếp".
  parts << (settings.showKeypad ? QStringLiteral("Đang Hiện") : QStringLiteral("Đang Tắt"));
  if (const int n = hiddenStandardKeys(settings); n > 0) parts << QStringLiteral("Ẩn %1 Nút").arg(n);
  if (!settings.keyLayout.empty()) parts << QStringLiteral("Đã Sắp Xếp");
  return parts.join(QStringLiteral(" · "));
}
