#include "account/device_identity.h"

#include "startup/async.h"

QFuture<DeviceIdentity> loadDeviceIdentity() {
  // No secure storage yet: no persistent id to give.
  return failedFuture<DeviceIdentity>(AppError(QStringLiteral("chưa có mã máy")));
}
