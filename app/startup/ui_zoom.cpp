/*
 * Holds one process-wide zoom value and signals real changes only, unusable input counting as 1.0.
 */
#include "startup/ui_zoom.h"

#include <cmath>

void UiZoomNotifier::setValue(double value) {
  if (!std::isfinite(value) || value <= 0) value = 1.0;
  if (value == m_value) return;
  m_value = value;
  Q_EMIT changed();
}

UiZoomNotifier& uiZoomNotifier() {
  static UiZoomNotifier* notifier = new UiZoomNotifier();
  return *notifier;
}
