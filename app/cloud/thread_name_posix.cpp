/*
 * Passes the name to pthreads for the calling thread; on Linux a name over 15 bytes is refused and
 * the thread keeps its old one.
 */
#include "cloud/thread_name.h"

#include <pthread.h>

void nameCurrentThread(const char* name) { pthread_setname_np(pthread_self(), name); }
