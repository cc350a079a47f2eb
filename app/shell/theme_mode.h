// The theme mode setting (system, light or dark) as the frame reads it, and how it resolves to
// light or dark.
#pragma once

#include <QString>

enum class ThemeChoice { System, Light, Dark };

// "light" and "dark" name themselves; anything else is the system's.
ThemeChoice themeModeFromText(const QString& text);
QString themeModeText(ThemeChoice mode);
inline bool resolveDark(ThemeChoice mode, bool systemDark) {
  return mode == ThemeChoice::Dark || (mode == ThemeChoice::System && systemDark);
}
