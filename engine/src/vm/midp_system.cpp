// Placeholder bodies until the module is built: each call throws UnsatisfiedLinkError.
#include "vm/midp_system.h"

namespace kv {

// The caller gets an exception and no width, not even 0, so Java code that asks for the size
// continues in a handler or unwinds.
NativeOutcome n_Midp_screenWidth(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.screenWidth()I");
}

NativeOutcome n_Midp_screenHeight(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.screenHeight()I");
}

// A Z result would travel as an Int of 0 or 1 (make_bool); the Throw outcome supplies neither, and
// the thread's state is not changed here.
NativeOutcome n_Midp_sleeping(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.sleeping()Z");
}

NativeOutcome n_Midp_handlesSizeChange(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.handlesSizeChange(Ljava/lang/Object;)Z");
}

// The outcome kind is Throw, not Halt, so this call by itself does not tell the invoker to stop
// the machine.
NativeOutcome n_Midp_notifyDestroyed(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.notifyDestroyed()V");
}

// The String argument is not read, so its text does not appear in the exception; the message is
// the signature alone.
NativeOutcome n_Midp_startFailed(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.startFailed(Ljava/lang/String;)V");
}

NativeOutcome n_Midp_getAppProperty(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.getAppProperty(Ljava/lang/String;)Ljava/lang/String;");
}

NativeOutcome n_Midp_platformRequest(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.platformRequest(Ljava/lang/String;)Z");
}

// The descriptor promises a byte array, yet none is allocated: the one object requested here is
// the exception.
NativeOutcome n_Midp_resource(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.resource(Ljava/lang/String;)[B");
}

}  // namespace kv
