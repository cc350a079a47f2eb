// Native methods: one row of a native table pairs a key (internal class name, '.', method
// name and descriptor) with its implementation.
#pragma once

#include <string>
#include <vector>

#include "vm/class.h"

namespace kv {

struct NativeEntry {
  std::string signature;
  NativeFn fn = nullptr;
};

}  // namespace kv
