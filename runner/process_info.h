// What the runner asks the operating system about processes: its own processor time and
// memory for "processStats", and whether other processes still run for "alivePids".
#pragma once

#include <QtGlobal>
#include <optional>

qint64 CurrentProcessId();

// User plus system time of this process, in 100 ns units.
quint64 ProcessCpuTime100ns();

// A clock for measuring the time between two statistics calls, in 100 ns units.
quint64 WallClock100ns();

int ProcessorCount();

// Bytes of memory that belong to this process alone and are resident; nothing when the system
// does not tell.
std::optional<quint64> PrivateResidentBytes();
// All resident bytes of this process (shared pages included).
std::optional<quint64> ResidentBytes();

