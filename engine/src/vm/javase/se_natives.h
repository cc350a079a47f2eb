// Natives of the Java SE-style additions of the class library (the Java SE native table):
// reflection (reflect.cpp), big integers (big.cpp) and the small natives of Class and Array,
// with the helpers the module shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vm/native.h"

namespace kv {

inline constexpr size_t kJavaSeNativeCount = 24;
// The Java SE natives in their fixed row order (tables.cpp).
extern const std::array<NativeRow, kJavaSeNativeCount> javase_native_table;

NativeOutcome n_Class_getPrimitiveClass(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Array_getLength(Vm& vm, CallingThread& caller, std::span<const Value> args);

// Reflection.
NativeOutcome n_Class_getMethod0(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Class_getDeclaredFields0(Vm& vm, CallingThread& caller, std::span<const Value> args);
// One function for invokeV, invokeI, invokeJ, invokeF, invokeD and invokeL.
NativeOutcome n_Method_invoke(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Field_get(Vm& vm, CallingThread& caller, std::span<const Value> args);

// Big integers.
NativeOutcome n_Big_parse(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Big_format(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Big_op(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Big_modPow(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Big_compare(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Big_shift(Vm& vm, CallingThread& caller, std::span<const Value> args);

// The bytes of a byte[] object, copied; none for null and for any other object.
std::optional<std::vector<uint8_t>> object_bytes(const Vm& vm, ObjId object);

// The failure of a decryption whose padding does not check out.
inline constexpr std::string_view kBadPaddingClass = "javax/crypto/BadPaddingException";
inline constexpr std::string_view kBadPaddingMessage =
    "Given final block not properly padded. Such issues can arise if a bad key is used during decryption.";

}  // namespace kv
