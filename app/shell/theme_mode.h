// The theme mode setting and how it resolves to light or dark.
#pragma once

#include <QString>

enum class ThemeMode { System, Light, Dark };

// "light" and "dark" name themselves; anything else is the system's.
ThemeMode themeModeFromText(const QString& text);
QString themeModeText(ThemeMode mode);
inline bool resolveDark(ThemeMode mode, bool systemDark) {
  return mode == ThemeMode::Dark || (mode == ThemeMode::System && systemDark);
}
