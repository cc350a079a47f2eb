// Starting a class's static main in a new green thread named "main". The method runs later,
// in the scheduler's slices; class initialisers run first, as frames above it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"
#include "vm/vm.h"

namespace kv {

// class_name may use '.' or '/' separators.
Result<std::monostate, VmError> start_main(Vm& vm, std::string_view class_name, const std::vector<std::string>& args);

}  // namespace kv
