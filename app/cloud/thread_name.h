// Names the calling thread as the system's tools (ps, top, debuggers) show it.
#pragma once

void nameCurrentThread(const char* name);
