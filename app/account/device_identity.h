// The identity of this PC that the service and the games see: a persistent device id, the kind
// of device and the system's version label. The account subsystem keeps the id in the secure
// storage; until it does, loadDeviceIdentity fails and the core keeps its own default.
#pragma once

#include <QFuture>
#include <QString>

struct DeviceIdentity {
  QString deviceId;
  QString kind;  // "Windows PC" in the service's terms
  QString osLabel;
};

// The process-wide identity, read once and remembered; fails when it cannot be read.
QFuture<DeviceIdentity> loadDeviceIdentity();
