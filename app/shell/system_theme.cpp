/*
 * Holds one dark flag for the whole process and signals real changes. A recognised override from
 * the environment sets it once, and the platform is then not watched.
 */
#include "shell/system_theme.h"

void SystemColourScheme::setDark(bool dark) {
  if (m_dark == dark) return;
  m_dark = dark;
  Q_EMIT changed();
}

SystemColourScheme& systemColourScheme() {
  static SystemColourScheme* scheme = [] {
    auto* s = new SystemColourScheme();
    const QByteArray forced = qgetenv("VQX_SYSTEM_THEME");
    if (forced == "dark" || forced == "light")
      s->setDark(forced == "dark");
    else
      watchPlatformColourScheme(*s);
    return s;
  }();
  return *scheme;
}
