/*
 * Gives the host system's name as a fixed text.
 */
#include "shell/host_system.h"

QString hostSystemName() { return QStringLiteral("Linux"); }
