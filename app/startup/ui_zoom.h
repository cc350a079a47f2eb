// The process's UI zoom factor: every window lays its content out at size / z and paints it
// z times larger. The root's start-up sets it from the uiZoom setting (1.0 when unset); the zoom
// menu changes it and stores the setting.
#pragma once

#include <QObject>

class UiZoomNotifier final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UiZoomNotifier)

 public:
  explicit UiZoomNotifier(QObject* parent = nullptr) : QObject(parent) {}
  double value() const { return m_value; }
  // Notifies on every change of the value; a value that is not a positive finite number counts
  // as 1.0.
  void setValue(double value);

 Q_SIGNALS:
  void changed();

 private:
  double m_value = 1.0;
};

UiZoomNotifier& uiZoomNotifier();
