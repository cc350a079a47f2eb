// The service scope: the one AppServices container of the process, placed by the root at the top
// of the window's tree. Screens reach the services only through AppScope::of.
#pragma once

class AppServices;
class QWidget;

namespace AppScope {

// Places the services on `top` (the root, or a test's stand-in root).
void attach(QWidget* top, AppServices* services);
// The services of the nearest scope above w; there is always one above a screen (a lookup
// without one is a programming error and aborts in debug builds).
AppServices* of(const QWidget* w);
// The same lookup without depending on it; nullptr without a scope.
AppServices* find(const QWidget* w);

}  // namespace AppScope
