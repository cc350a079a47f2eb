/*
 * Hangs the process's services on a widget as a dynamic property and finds them again by walking
 * up from a widget below it.
 */
#include "shell/ui/app_scope.h"

#include <QVariant>
#include <QWidget>

#include "shell/ui/overlay_host.h"
#include "startup/app_services.h"

namespace {
constexpr char kProperty[] = "kvAppServices";
}

void AppScope::attach(QWidget* top, AppServices* services) {
  top->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(services)));
}

AppServices* AppScope::find(const QWidget* w) {
  for (const QWidget* p = w; p; p = scopeParent(p)) {
    const QVariant v = p->property(kProperty);
    // The nearest scope ends the walk, even if the pointer stored there is null.
    if (v.isValid()) return qobject_cast<AppServices*>(v.value<QObject*>());
  }
  return nullptr;
}

AppServices* AppScope::of(const QWidget* w) {
  AppServices* services = find(w);
  // Without asserts compiled in, a missing scope comes back as nullptr.
  Q_ASSERT_X(services, "AppScope::of", "no service scope above the screen");
  return services;
}
