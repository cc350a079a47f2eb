/*
 * Converts the theme choice to and from its setting text. Matching is exact, so "Dark" or an empty
 * text reads as System; the three written texts read back unchanged.
 */
#include "shell/theme_mode.h"

ThemeChoice themeModeFromText(const QString& text) {
  if (text == QLatin1String("light")) return ThemeChoice::Light;
  if (text == QLatin1String("dark")) return ThemeChoice::Dark;
  return ThemeChoice::System;
}

QString themeModeText(ThemeChoice mode) {
  switch (mode) {
    case ThemeChoice::Light: return QStringLiteral("light");
    case ThemeChoice::Dark: return QStringLiteral("dark");
    case ThemeChoice::System: break;
  }
  return QStringLiteral("system");
}
