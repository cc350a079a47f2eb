#include "kit/app_scope.h"

#include <QVariant>
#include <QWidget>

#include "kit/overlay_host.h"

// The kit knows the container only by name: the property holds the pointer as an opaque type.
Q_DECLARE_OPAQUE_POINTER(AppServices*)
Q_DECLARE_METATYPE(AppServices*)

namespace {
constexpr char kProperty[] = "kvAppServices";
}

void AppScope::attach(QWidget* top, AppServices* services) {
  top->setProperty(kProperty, QVariant::fromValue(services));
}

AppServices* AppScope::find(const QWidget* w) {
  for (const QWidget* p = w; p; p = scopeParent(p)) {
    const QVariant v = p->property(kProperty);
    if (v.isValid()) return v.value<AppServices*>();
  }
  return nullptr;
}

AppServices* AppScope::of(const QWidget* w) {
  AppServices* services = find(w);
  Q_ASSERT_X(services, "AppScope::of", "no service scope above the screen");
  return services;
}
