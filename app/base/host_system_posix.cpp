/*
 * Names the system with a fixed string, without querying it.
 */
#include "base/host_system.h"

QString hostSystemName() { return QStringLiteral("Linux"); }
