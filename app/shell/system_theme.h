// The desktop's colour-scheme preference, which the theme mode "system" follows. Read without
// blocking the UI thread; `changed()` fires when the desktop reports a new preference. The
// environment variable VQX_SYSTEM_THEME ("dark" or "light") overrides the desktop (tests).
#pragma once

#include <QObject>

class SystemColourScheme : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SystemColourScheme)

 public:
  explicit SystemColourScheme(QObject* parent = nullptr) : QObject(parent) {}
  bool isDark() const { return m_dark; }
  // For tests and for the platform file: sets the value and notifies when it changed.
  void setDark(bool dark);

 Q_SIGNALS:
  void changed();

 private:
  bool m_dark = false;
};

// The process's one instance; the first call starts reading the desktop's preference.
SystemColourScheme& systemColourScheme();
// Starts watching the platform's preference into `scheme` (platform file).
void watchPlatformColourScheme(SystemColourScheme& scheme);
