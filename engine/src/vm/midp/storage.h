// The natives of vqx/vm/Storage: named byte blobs kept as record-store files in the machine's
// record-store folder (record_store.h), or in its memory stores when it has no folder. Only
// save reports a failure (java/io/IOException with the system's text); every other file error
// reads as a missing blob. Names are converted from UTF-16 with U+FFFD for unpaired surrogates.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Storage_load(Vm& vm, CallingThread& caller, std::span<const Value> args);      // load(Ljava/lang/String;)[B
NativeOutcome n_Storage_save(Vm& vm, CallingThread& caller, std::span<const Value> args);      // save(Ljava/lang/String;[B)V
NativeOutcome n_Storage_delete(Vm& vm, CallingThread& caller, std::span<const Value> args);    // delete(Ljava/lang/String;)Z
NativeOutcome n_Storage_list(Vm& vm, CallingThread& caller, std::span<const Value> args);      // list()[Ljava/lang/String;
NativeOutcome n_Storage_size(Vm& vm, CallingThread& caller, std::span<const Value> args);      // size(Ljava/lang/String;)J
NativeOutcome n_Storage_modified(Vm& vm, CallingThread& caller, std::span<const Value> args);  // modified(Ljava/lang/String;)J
NativeOutcome n_Storage_backup(Vm& vm, CallingThread& caller, std::span<const Value> args);    // backup(Ljava/lang/String;)[B
NativeOutcome n_Storage_setAside(Vm& vm, CallingThread& caller, std::span<const Value> args);  // setAside(Ljava/lang/String;)V

}  // namespace kv
