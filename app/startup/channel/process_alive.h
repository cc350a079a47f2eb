// Whether a process is alive, the one check of the runner (the channel's "alivePids") and of the
// application (the instance registry's scans). The system's part is process_alive_posix.cpp.
#pragma once

#include <QtGlobal>

// Whether a process with this id exists now (ended processes awaiting their parent count as
// gone). Ids of 0 and below are never running.
bool isProcessRunning(qint64 pid);
