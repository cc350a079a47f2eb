// The system natives of vqx/vm/Midp: display size, paused state, size-change handling, the end of the MIDlet, a failed start, application properties, platform requests and game-jar resources.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Midp_screenWidth(Vm& vm, CallingThread& caller, std::span<const Value> args);  // screenWidth()I
NativeOutcome n_Midp_screenHeight(Vm& vm, CallingThread& caller, std::span<const Value> args);  // screenHeight()I
NativeOutcome n_Midp_sleeping(Vm& vm, CallingThread& caller, std::span<const Value> args);  // sleeping()Z
NativeOutcome n_Midp_handlesSizeChange(Vm& vm, CallingThread& caller, std::span<const Value> args);  // handlesSizeChange(Ljava/lang/Object;)Z
NativeOutcome n_Midp_notifyDestroyed(Vm& vm, CallingThread& caller, std::span<const Value> args);  // notifyDestroyed()V
NativeOutcome n_Midp_startFailed(Vm& vm, CallingThread& caller, std::span<const Value> args);  // startFailed(Ljava/lang/String;)V
NativeOutcome n_Midp_getAppProperty(Vm& vm, CallingThread& caller, std::span<const Value> args);  // getAppProperty(Ljava/lang/String;)Ljava/lang/String;
NativeOutcome n_Midp_platformRequest(Vm& vm, CallingThread& caller, std::span<const Value> args);  // platformRequest(Ljava/lang/String;)Z
NativeOutcome n_Midp_resource(Vm& vm, CallingThread& caller, std::span<const Value> args);  // resource(Ljava/lang/String;)[B

}  // namespace kv
