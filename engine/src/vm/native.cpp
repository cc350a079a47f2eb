#include "vm/native.h"
#include "vm/javase/se_natives.h"
#include "vm/javase/core_natives.h"
#include "vm/javase/security_natives.h"

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/midp.h"
#include "vm/vm.h"

namespace kv {

// Rows keep their numbers for good: a native is added by putting its function into its row.
constexpr std::array<NativeRow, kCoreNativeCount> core_natives = {{
    /*  0 */ {"java/lang/Object.getClass()Ljava/lang/Class;", n_Object_getClass},
    /*  1 */ {"java/lang/Object.hashCode()I", n_Object_hashCode},
    /*  2 */ {"java/lang/Object.clone()Ljava/lang/Object;", n_Object_clone},
    /*  3 */ {"java/lang/Object.notify()V", n_Object_notify},
    /*  4 */ {"java/lang/Object.notifyAll()V", n_Object_notifyAll},
    /*  5 */ {"java/lang/Object.wait(J)V", n_Object_wait},
    /*  6 */ {"java/lang/Class.getName()Ljava/lang/String;", n_Class_getName},
    /*  7 */ {"java/lang/Class.forName(Ljava/lang/String;)Ljava/lang/Class;", n_Class_forName},
    /*  8 */ {"java/lang/Class.newInstance()Ljava/lang/Object;", n_Class_newInstance},
    /*  9 */ {"java/lang/Class.isInstance(Ljava/lang/Object;)Z", n_Class_isInstance},
    /* 10 */ {"java/lang/Class.isAssignableFrom(Ljava/lang/Class;)Z", n_Class_isAssignableFrom},
    /* 11 */ {"java/lang/Class.isInterface()Z", n_Class_isInterface},
    /* 12 */ {"java/lang/Class.isArray()Z", n_Class_isArray},
    /* 13 */ {"java/lang/Class.getComponentType()Ljava/lang/Class;", n_Class_getComponentType},
    /* 14 */ {"java/lang/Class.getSuperclass()Ljava/lang/Class;", n_Class_getSuperclass},
    /* 15 */ {"java/lang/Class.getResourceBytes(Ljava/lang/String;)[B", n_Class_getResourceBytes},
    /* 16 */ {"java/lang/String.intern()Ljava/lang/String;", n_String_intern},
    /* 17 */ {"java/lang/String.indexOf(II)I", n_String_indexOf},
    /* 18 */ {"java/lang/String.lastIndexOf(II)I", n_String_lastIndexOf},
    /* 19 */ {"java/lang/String.indexOf(Ljava/lang/String;I)I", n_String_indexOf_2},
    /* 20 */ {"java/lang/String.lastIndexOf(Ljava/lang/String;I)I", n_String_lastIndexOf_2},
    /* 21 */ {"java/lang/String.toLowerCase()Ljava/lang/String;", n_String_toLowerCase},
    /* 22 */ {"java/lang/String.toUpperCase()Ljava/lang/String;", n_String_toUpperCase},
    /* 23 */ {"java/lang/String.decode([BIILjava/lang/String;)[C", n_String_decode},
    /* 24 */ {"java/lang/String.encode([CLjava/lang/String;)[B", n_String_encode},
    /* 25 */ {"java/lang/Character.toLowerCase(C)C", n_Character_toLowerCase},
    /* 26 */ {"java/lang/Character.toUpperCase(C)C", n_Character_toUpperCase},
    /* 27 */ {"java/lang/Character.isLetter(C)Z", n_Character_isLetter},
    /* 28 */ {"java/lang/Throwable.fillInStackTrace()Ljava/lang/Throwable;", n_Throwable_fillInStackTrace},
    /* 29 */ {"java/lang/System.currentTimeMillis()J", n_System_currentTimeMillis},
    /* 30 */ {"java/lang/System.nanoTime()J", n_System_nanoTime},
    /* 31 */ {"java/lang/System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V", n_System_arraycopy},
    /* 32 */ {"java/lang/System.identityHashCode(Ljava/lang/Object;)I", n_System_identityHashCode},
    /* 33 */ {"java/lang/System.getProperty(Ljava/lang/String;)Ljava/lang/String;", n_System_getProperty},
    /* 34 */ {"java/lang/Runtime.freeMemory()J", n_Runtime_freeMemory},
    /* 35 */ {"java/lang/Runtime.totalMemory()J", n_Runtime_totalMemory},
    /* 36 */ {"java/lang/Runtime.gc()V", n_Runtime_gc},
    /* 37 */ {"java/lang/Runtime.exit0(I)V", n_Runtime_exit0},
    /* 38 */ {"java/lang/Float.floatToIntBits(F)I", n_Float_floatToIntBits},
    /* 39 */ {"java/lang/Float.intBitsToFloat(I)F", n_Float_intBitsToFloat},
    /* 40 */ {"java/lang/Float.toString(F)Ljava/lang/String;", n_Float_toString},
    /* 41 */ {"java/lang/Double.doubleToLongBits(D)J", n_Double_doubleToLongBits},
    /* 42 */ {"java/lang/Double.longBitsToDouble(J)D", n_Double_longBitsToDouble},
    /* 43 */ {"java/lang/Double.toString(D)Ljava/lang/String;", n_Double_toString},
    /* 44 */ {"java/lang/Double.parse(Ljava/lang/String;)D", n_Double_parse},
    /* 45 */ {"java/lang/Math.sin(D)D", n_Math_sin},
    /* 46 */ {"java/lang/Math.cos(D)D", n_Math_cos},
    /* 47 */ {"java/lang/Math.tan(D)D", n_Math_tan},
    /* 48 */ {"java/lang/Math.asin(D)D", n_Math_asin},
    /* 49 */ {"java/lang/Math.acos(D)D", n_Math_acos},
    /* 50 */ {"java/lang/Math.atan(D)D", n_Math_atan},
    /* 51 */ {"java/lang/Math.sqrt(D)D", n_Math_sqrt},
    /* 52 */ {"java/lang/Math.exp(D)D", n_Math_exp},
    /* 53 */ {"java/lang/Math.log(D)D", n_Math_log},
    /* 54 */ {"java/lang/Math.floor(D)D", n_Math_floor},
    /* 55 */ {"java/lang/Math.ceil(D)D", n_Math_ceil},
    /* 56 */ {"java/lang/Math.rint(D)D", n_Math_rint},
    /* 57 */ {"java/lang/Math.atan2(DD)D", n_Math_atan2},
    /* 58 */ {"java/lang/Math.pow(DD)D", n_Math_pow},
    /* 59 */ {"java/lang/Thread.start0()V", n_Thread_start0},
    /* 60 */ {"java/lang/Thread.currentThread()Ljava/lang/Thread;", n_Thread_currentThread},
    /* 61 */ {"java/lang/Thread.yield()V", n_Thread_yield},
    /* 62 */ {"java/lang/Thread.sleep(J)V", n_Thread_sleep},
    /* 63 */ {"java/lang/Thread.isAlive()Z", n_Thread_isAlive},
    /* 64 */ {"java/lang/Thread.join(J)V", n_Thread_join},
    /* 65 */ {"java/lang/Thread.interrupt()V", n_Thread_interrupt},
    /* 66 */ {"java/lang/Thread.isInterrupted()Z", n_Thread_isInterrupted},
    /* 67 */ {"java/lang/Thread.interrupted()Z", n_Thread_interrupted},
    /* 68 */ {"java/lang/Thread.activeCount()I", n_Thread_activeCount},
    /* 69 */ {"java/lang/Thread.liveThreads()[Ljava/lang/Thread;", n_Thread_liveThreads},
    /* 70 */ {"java/lang/Thread.state0()I", n_Thread_state0},
    /* 71 */ {"java/lang/Thread.currentStack()[Ljava/lang/String;", n_Thread_currentStack},
    /* 72 */ {"java/lang/reflect/Array.newArray(Ljava/lang/Class;I)Ljava/lang/Object;", n_Array_newArray},
    /* 73 */ {"java/lang/String.length()I", n_String_length},
    /* 74 */ {"java/lang/String.charAt(I)C", n_String_charAt},
    /* 75 */ {"java/lang/String.equals(Ljava/lang/Object;)Z", n_String_equals},
    /* 76 */ {"java/lang/String.hashCode()I", n_String_hashCode},
    /* 77 */ {"java/lang/String.indexOf(I)I", n_String_indexOf_3},
    /* 78 */ {"java/lang/Long.toString(JI)Ljava/lang/String;", n_Long_toString},
    /* 79 */ {"java/lang/Character.forDigit(II)C", n_Character_forDigit},
    /* 80 */ {"java/util/Vector.elementAt(I)Ljava/lang/Object;", n_Vector_elementAt},
    /* 81 */ {"java/util/Hashtable.find(Ljava/lang/Object;)Ljava/util/Hashtable$Entry;", n_Hashtable_find},
    /* 82 */ {"java/util/HashtableEnumeration.hasMoreElements()Z", n_HashtableEnumeration_hasMoreElements},
    /* 83 */ {"vqx/vm/Console.write(I)V", n_Console_write},
    /* 84 */ {"vqx/vm/Console.write([BII)V", n_Console_write_2},
}};

// Rows 16 to 21 (Method.invokeV to invokeL) share one function: the result kind follows from
// the invoked method.
constexpr std::array<NativeRow, kJavaSeNativeCount> javase_native_table = {{
    /*  0 */ {"vqx/vm/Crypto.digest(Ljava/lang/String;[B)[B", n_Crypto_digest},
    /*  1 */ {"vqx/vm/Crypto.hmac(Ljava/lang/String;[B[B)[B", n_Crypto_hmac},
    /*  2 */ {"vqx/vm/Crypto.block(Ljava/lang/String;ZZZ[B[B[B)[B", n_Crypto_block},
    /*  3 */ {"vqx/vm/Crypto.randomBytes([B)V", n_Crypto_randomBytes},
    /*  4 */ {"vqx/vm/Big.parse(Ljava/lang/String;I)[B", n_Big_parse},
    /*  5 */ {"vqx/vm/Big.format([BI)Ljava/lang/String;", n_Big_format},
    /*  6 */ {"vqx/vm/Big.op(I[B[B)[B", n_Big_op},
    /*  7 */ {"vqx/vm/Big.modPow([B[B[B)[B", n_Big_modPow},
    /*  8 */ {"vqx/vm/Big.compare([B[B)I", n_Big_compare},
    /*  9 */ {"vqx/vm/Big.shift([BI)[B", n_Big_shift},
    /* 10 */ {"vqx/vm/Tls.verifyChain([[B[[B)Ljava/lang/String;", n_Tls_verifyChain},
    /* 11 */ {"vqx/vm/Tls.verifyHost([BLjava/lang/String;)Z", n_Tls_verifyHost},
    /* 12 */ {"vqx/vm/Tls.checkCertificate([B)Ljava/lang/String;", n_Tls_checkCertificate},
    /* 13 */ {"java/lang/Class.getMethod0(Ljava/lang/String;[Ljava/lang/Class;Z)Ljava/lang/reflect/Method;", n_Class_getMethod0},
    /* 14 */ {"java/lang/Class.getPrimitiveClass(Ljava/lang/String;)Ljava/lang/Class;", n_Class_getPrimitiveClass},
    /* 15 */ {"java/lang/Class.getDeclaredFields0()[Ljava/lang/reflect/Field;", n_Class_getDeclaredFields0},
    /* 16 */ {"java/lang/reflect/Method.invokeV(Ljava/lang/Object;[Ljava/lang/Object;)V", n_Method_invoke},
    /* 17 */ {"java/lang/reflect/Method.invokeI(Ljava/lang/Object;[Ljava/lang/Object;)I", n_Method_invoke},
    /* 18 */ {"java/lang/reflect/Method.invokeJ(Ljava/lang/Object;[Ljava/lang/Object;)J", n_Method_invoke},
    /* 19 */ {"java/lang/reflect/Method.invokeF(Ljava/lang/Object;[Ljava/lang/Object;)F", n_Method_invoke},
    /* 20 */ {"java/lang/reflect/Method.invokeD(Ljava/lang/Object;[Ljava/lang/Object;)D", n_Method_invoke},
    /* 21 */ {"java/lang/reflect/Method.invokeL(Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;", n_Method_invoke},
    /* 22 */ {"java/lang/reflect/Field.get(Ljava/lang/Object;)Ljava/lang/Object;", n_Field_get},
    /* 23 */ {"java/lang/reflect/Array.getLength(Ljava/lang/Object;)I", n_Array_getLength},
}};

std::vector<NativeEntry> register_javase_natives() {
  std::vector<NativeEntry> rows;
  rows.reserve(javase_native_table.size());
  for (const NativeRow& row : javase_native_table) {
    if (row.fn) rows.push_back(NativeEntry{std::string(row.signature), row.fn});
  }
  return rows;
}

void add_native_rows(NativeMap& map, std::span<const NativeRow> rows) {
  for (const NativeRow& row : rows) {
    if (row.fn) map.insert_or_assign(std::string(row.signature), row.fn);
  }
}

void add_native_rows(NativeMap& map, std::span<const NativeEntry> rows) {
  for (const NativeEntry& row : rows) {
    if (row.fn) map.insert_or_assign(row.signature, row.fn);
  }
}

NativeMap build_native_map() {
  NativeMap map;
  map.reserve(kCoreNativeCount);
  add_native_rows(map, core_natives);
  add_native_rows(map, register_midp_natives());
  add_native_rows(map, register_javase_natives());
  return map;
}

const Value& native_arg(std::span<const Value> args, size_t position) {
  if (position >= args.size()) {
    fatal("native argument " + std::to_string(position) + " missing: " + std::to_string(args.size()) +
          " passed");
  }
  return args[position];
}

int32_t arg_int(std::span<const Value> args, size_t position) { return as_int(native_arg(args, position)); }

int64_t arg_long(std::span<const Value> args, size_t position) { return as_long(native_arg(args, position)); }

float arg_float(std::span<const Value> args, size_t position) { return as_float(native_arg(args, position)); }

double arg_double(std::span<const Value> args, size_t position) { return as_double(native_arg(args, position)); }

ObjId arg_ref(std::span<const Value> args, size_t position) { return as_ref(native_arg(args, position)); }

NativeOutcome throw_outcome(Vm& vm, CallingThread& caller, std::string_view class_name,
                            std::optional<std::string_view> message) {
  return NativeOutcome::make_throw(throw_new(vm, caller.frames, class_name, message));
}

NativeOutcome throw_null_pointer(Vm& vm, CallingThread& caller) {
  return throw_outcome(vm, caller, "java/lang/NullPointerException");
}

}  // namespace kv
