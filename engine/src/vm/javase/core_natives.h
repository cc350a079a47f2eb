// The core native table and its functions, one per row. Each file of the group defines its
// rows; the table in tables.cpp names them in row order.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "vm/native.h"

namespace kv {

// Rows are numbered from 0, so this is the last row number plus one: 84 + 1. A new row needs its
// prototype, its table entry and a new count together. Listing more entries than the count does
// not compile, but a list that is too short can leave value-initialised rows at the end without an
// error.
inline constexpr size_t kCoreNativeCount = 85;
// The core natives in their fixed row order.
extern const std::array<NativeRow, kCoreNativeCount> core_natives;


// Every native has the same C++ parameters and return type, so swapping two of them in the table
// would still type-check. The row number and the Java descriptor after each prototype are what tie
// a function to its method.
NativeOutcome n_Object_getClass(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 0: java/lang/Object.getClass()Ljava/lang/Class;
NativeOutcome n_Object_hashCode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 1: java/lang/Object.hashCode()I
NativeOutcome n_Object_clone(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 2: java/lang/Object.clone()Ljava/lang/Object;
NativeOutcome n_Object_notify(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 3: java/lang/Object.notify()V
NativeOutcome n_Object_notifyAll(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 4: java/lang/Object.notifyAll()V
// J is a long, the timeout in milliseconds, and Java takes 0 as no time limit. Of the wait
// overloads this is the one with a row; the others have to reach it through Java code.
NativeOutcome n_Object_wait(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 5: java/lang/Object.wait(J)V
NativeOutcome n_Class_getName(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 6: java/lang/Class.getName()Ljava/lang/String;
NativeOutcome n_Class_forName(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 7: java/lang/Class.forName(Ljava/lang/String;)Ljava/lang/Class;
NativeOutcome n_Class_newInstance(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 8: java/lang/Class.newInstance()Ljava/lang/Object;
NativeOutcome n_Class_isInstance(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 9: java/lang/Class.isInstance(Ljava/lang/Object;)Z
NativeOutcome n_Class_isAssignableFrom(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 10: java/lang/Class.isAssignableFrom(Ljava/lang/Class;)Z
NativeOutcome n_Class_isInterface(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 11: java/lang/Class.isInterface()Z
NativeOutcome n_Class_isArray(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 12: java/lang/Class.isArray()Z
NativeOutcome n_Class_getComponentType(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 13: java/lang/Class.getComponentType()Ljava/lang/Class;
NativeOutcome n_Class_getSuperclass(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 14: java/lang/Class.getSuperclass()Ljava/lang/Class;
// Returns the content as a byte array ([B) rather than a stream, so a caller that wants a stream
// has to wrap the array.
NativeOutcome n_Class_getResourceBytes(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 15: java/lang/Class.getResourceBytes(Ljava/lang/String;)[B
NativeOutcome n_String_intern(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 16: java/lang/String.intern()Ljava/lang/String;
// Both arguments are ints: the first is the character to look for, the second the index to start
// from. Swapping them would still match the descriptor.
NativeOutcome n_String_indexOf(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 17: java/lang/String.indexOf(II)I
NativeOutcome n_String_lastIndexOf(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 18: java/lang/String.lastIndexOf(II)I
// Java overloads differ by descriptor, but here they would have identical C++ parameters, so later
// ones get a number. For indexOf, row 17 has the plain name, row 19 is _2 and row 77 is _3.
NativeOutcome n_String_indexOf_2(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 19: java/lang/String.indexOf(Ljava/lang/String;I)I
NativeOutcome n_String_lastIndexOf_2(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 20: java/lang/String.lastIndexOf(Ljava/lang/String;I)I
NativeOutcome n_String_toLowerCase(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 21: java/lang/String.toLowerCase()Ljava/lang/String;
NativeOutcome n_String_toUpperCase(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 22: java/lang/String.toUpperCase()Ljava/lang/String;
// The result is a char array, not a String, so the Java side builds the String from it. The two
// ints go with the byte array; encode in the next row has no such pair, so it is handed a char
// array without a range.
NativeOutcome n_String_decode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 23: java/lang/String.decode([BIILjava/lang/String;)[C
NativeOutcome n_String_encode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 24: java/lang/String.encode([CLjava/lang/String;)[B
// One char in and one char out, so a mapping that changes the length cannot be expressed here. The
// upper case of the German sharp s is "SS", which needs the String version in row 22.
NativeOutcome n_Character_toLowerCase(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 25: java/lang/Character.toLowerCase(C)C
NativeOutcome n_Character_toUpperCase(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 26: java/lang/Character.toUpperCase(C)C
NativeOutcome n_Character_isLetter(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 27: java/lang/Character.isLetter(C)Z
NativeOutcome n_Throwable_fillInStackTrace(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 28: java/lang/Throwable.fillInStackTrace()Ljava/lang/Throwable;
// Wall-clock time, which can jump when the system clock is set. Intervals belong to nanoTime in
// the next row, whose values have meaning only as differences.
NativeOutcome n_System_currentTimeMillis(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 29: java/lang/System.currentTimeMillis()J
NativeOutcome n_System_nanoTime(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 30: java/lang/System.nanoTime()J
// Source and destination are declared as Object because arrays of different element types share no
// closer type, so whether they are arrays, and compatible ones, can only be checked at run time.
// Java also requires overlapping ranges in one array to behave as if copied through a temporary.
NativeOutcome n_System_arraycopy(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 31: java/lang/System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V
// Takes the object as an argument, so null can arrive here, for which Java specifies 0. For other
// objects the value has to equal what row 1 gives when hashCode is not overridden.
NativeOutcome n_System_identityHashCode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 32: java/lang/System.identityHashCode(Ljava/lang/Object;)I
NativeOutcome n_System_getProperty(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 33: java/lang/System.getProperty(Ljava/lang/String;)Ljava/lang/String;
NativeOutcome n_Runtime_freeMemory(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 34: java/lang/Runtime.freeMemory()J
NativeOutcome n_Runtime_totalMemory(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 35: java/lang/Runtime.totalMemory()J
NativeOutcome n_Runtime_gc(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 36: java/lang/Runtime.gc()V
NativeOutcome n_Runtime_exit0(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 37: java/lang/Runtime.exit0(I)V
// Java requires each NaN to come out as 0x7fc00000, so a plain copy of the bits is not enough.
// Other values keep their bits: 1.0f gives 0x3f800000.
NativeOutcome n_Float_floatToIntBits(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 38: java/lang/Float.floatToIntBits(F)I
NativeOutcome n_Float_intBitsToFloat(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 39: java/lang/Float.intBitsToFloat(I)F
// Separate from the double version because the digits depend on the precision: 0.1f must print as
// 0.1, while widened to double first it would print as 0.10000000149011612.
NativeOutcome n_Float_toString(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 40: java/lang/Float.toString(F)Ljava/lang/String;
NativeOutcome n_Double_doubleToLongBits(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 41: java/lang/Double.doubleToLongBits(D)J
NativeOutcome n_Double_longBitsToDouble(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 42: java/lang/Double.longBitsToDouble(J)D
NativeOutcome n_Double_toString(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 43: java/lang/Double.toString(D)Ljava/lang/String;
NativeOutcome n_Double_parse(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 44: java/lang/Double.parse(Ljava/lang/String;)D
NativeOutcome n_Math_sin(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 45: java/lang/Math.sin(D)D
NativeOutcome n_Math_cos(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 46: java/lang/Math.cos(D)D
NativeOutcome n_Math_tan(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 47: java/lang/Math.tan(D)D
NativeOutcome n_Math_asin(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 48: java/lang/Math.asin(D)D
NativeOutcome n_Math_acos(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 49: java/lang/Math.acos(D)D
NativeOutcome n_Math_atan(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 50: java/lang/Math.atan(D)D
NativeOutcome n_Math_sqrt(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 51: java/lang/Math.sqrt(D)D
NativeOutcome n_Math_exp(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 52: java/lang/Math.exp(D)D
NativeOutcome n_Math_log(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 53: java/lang/Math.log(D)D
NativeOutcome n_Math_floor(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 54: java/lang/Math.floor(D)D
NativeOutcome n_Math_ceil(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 55: java/lang/Math.ceil(D)D
// Ties go to the even neighbour, so 2.5 gives 2.0 and 3.5 gives 4.0. The C function round would
// give 3.0 for the first.
NativeOutcome n_Math_rint(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 56: java/lang/Math.rint(D)D
// The arguments are y and then x: atan2(1, 0) is half of pi, while atan2(0, 1) is 0.
NativeOutcome n_Math_atan2(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 57: java/lang/Math.atan2(DD)D
// Java and C disagree at the edges: pow(1, NaN) is NaN in Java and 1 in C, and so is 1 raised to
// an infinity.
NativeOutcome n_Math_pow(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 58: java/lang/Math.pow(DD)D
NativeOutcome n_Thread_start0(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 59: java/lang/Thread.start0()V
NativeOutcome n_Thread_currentThread(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 60: java/lang/Thread.currentThread()Ljava/lang/Thread;
NativeOutcome n_Thread_yield(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 61: java/lang/Thread.yield()V
// Static in Java, so no Thread object comes in the arguments; the thread that sleeps is the
// calling one. A time of 0 does not block for good, unlike join(0) in row 64, which waits until
// the thread ends.
NativeOutcome n_Thread_sleep(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 62: java/lang/Thread.sleep(J)V
NativeOutcome n_Thread_isAlive(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 63: java/lang/Thread.isAlive()Z
NativeOutcome n_Thread_join(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 64: java/lang/Thread.join(J)V
NativeOutcome n_Thread_interrupt(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 65: java/lang/Thread.interrupt()V
// Reads the flag of the given thread and leaves it set. The static interrupted in the next row
// reads the caller's own flag and clears it, so the two cannot stand in for each other.
NativeOutcome n_Thread_isInterrupted(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 66: java/lang/Thread.isInterrupted()Z
NativeOutcome n_Thread_interrupted(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 67: java/lang/Thread.interrupted()Z
NativeOutcome n_Thread_activeCount(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 68: java/lang/Thread.activeCount()I
// A separate call from activeCount in row 68. Threads may start or end between the two, so the
// array's own length is the one to rely on.
NativeOutcome n_Thread_liveThreads(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 69: java/lang/Thread.liveThreads()[Ljava/lang/Thread;
NativeOutcome n_Thread_state0(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 70: java/lang/Thread.state0()I
NativeOutcome n_Thread_currentStack(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 71: java/lang/Thread.currentStack()[Ljava/lang/String;
// Returns Object because an int[] and a String[] have no closer common type; the Java caller casts
// the result.
NativeOutcome n_Array_newArray(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 72: java/lang/reflect/Array.newArray(Ljava/lang/Class;I)Ljava/lang/Object;
// From here on the rows go back to classes that already had a block above, such as String and
// Character. A row's place is its number, so these are not moved up beside their relatives: that
// would renumber the rows in between.
NativeOutcome n_String_length(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 73: java/lang/String.length()I
NativeOutcome n_String_charAt(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 74: java/lang/String.charAt(I)C
// The parameter is Object, not String, so null and objects of other classes can arrive and must
// compare as false.
NativeOutcome n_String_equals(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 75: java/lang/String.equals(Ljava/lang/Object;)Z
// The value is fixed by Java as h = 31 * h + c over the chars, wrapping at 32 bits: "ab" gives 97
// * 31 + 98 = 3105. Compiled string switches contain such values as constants, so another hash
// would break them.
NativeOutcome n_String_hashCode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 76: java/lang/String.hashCode()I
NativeOutcome n_String_indexOf_3(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 77: java/lang/String.indexOf(I)I
// The int is the radix: 255 in radix 16 gives "ff". The smallest long has no positive counterpart
// in 64 bits, so negating first does not work for it.
NativeOutcome n_Long_toString(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 78: java/lang/Long.toString(JI)Ljava/lang/String;
// The digit comes first and the radix second: (11, 16) gives 'b'. A digit or radix out of range
// gives the null character, not an exception.
NativeOutcome n_Character_forDigit(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 79: java/lang/Character.forDigit(II)C
NativeOutcome n_Vector_elementAt(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 80: java/util/Vector.elementAt(I)Ljava/lang/Object;
// Returns the table's entry rather than the stored value, so one lookup can serve callers that
// need the key, the value or just the presence of a key.
NativeOutcome n_Hashtable_find(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 81: java/util/Hashtable.find(Ljava/lang/Object;)Ljava/util/Hashtable$Entry;
NativeOutcome n_HashtableEnumeration_hasMoreElements(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 82: java/util/HashtableEnumeration.hasMoreElements()Z
NativeOutcome n_Console_write(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 83: vqx/vm/Console.write(I)V
// Shares its Java name with row 83, so only the descriptor tells the two apart. It is the last
// row; the next one added would be 85.
NativeOutcome n_Console_write_2(Vm& vm, CallingThread& caller, std::span<const Value> args);  // 84: vqx/vm/Console.write([BII)V

}  // namespace kv
