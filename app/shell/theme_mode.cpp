#include "shell/theme_mode.h"

ThemeMode themeModeFromText(const QString& text) {
  if (text == QLatin1String("light")) return ThemeMode::Light;
  if (text == QLatin1String("dark")) return ThemeMode::Dark;
  return ThemeMode::System;
}

QString themeModeText(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::System: break;
  }
  return QStringLiteral("system");
}
