// The numbered bridge functions and the two paths that run them. The synchronous path reads
// the arguments, runs the function on the calling thread and returns one result message; the
// asynchronous path reads the arguments on the calling thread and queues a job on the worker
// pool that posts one result message to the reply port. Every failure on either path, from a
// malformed buffer to an unknown handle or a failing engine operation, becomes a panic
// message; only an id that the entry does not list ends the process.
//
// Invariants: the argument buffer is the library's from the entry on and is freed exactly
// once, before the operation runs; a decoded handle gives its call's reference back on every
// path, success or failure; no exception leaves run_sync or run_async.
#pragma once

#include <cstdint>

#include "kavrilo_core.h"

namespace kv::bridge {

KvSyncResult run_sync(int32_t id, uint8_t* args, int32_t capacity, int32_t data_len);
void run_async(int32_t id, int64_t reply_port, uint8_t* args, int32_t capacity, int32_t data_len);

}  // namespace kv::bridge
