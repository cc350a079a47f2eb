// Engine switches: process-wide settings taken from the environment. The four kept switches
// are each read on their first use, under the C++ one-time initialisation of a function-local
// static, and fixed for the life of the process, so every machine of the process sees the same
// value. The two pass switches are read again every time a class is prepared. The parsers are
// separate so that the reading rules can be tested without touching the environment.
#pragma once

#include <optional>
#include <string>

namespace kv {

struct EngineSwitches {
  // VQX_TRACE_EXC: exceptions whose requested class name contains this text are described
  // into the game log. None when absent, empty or not valid UTF-8.
  static const std::optional<std::string>& trace_exceptions();
  // VQX_NO_MEMO: present (even empty) switches the memo analysis off.
  static bool no_memo();
  // VQX_TRACE_NET: present, valid UTF-8 and not empty turns socket tracing on.
  static bool trace_net();
  // VQX_NO_COMPAT: present switches the per-game compatibility patch off.
  static bool no_compat();

  // How a raw environment value (null when the variable is absent) is read.
  static std::optional<std::string> text_value(const char* raw);
  static bool presence_value(const char* raw) { return raw != nullptr; }
};

// VQX_NO_FASTSCAN and VQX_NO_CONSTFOLD, present: that load-time pass is off. Read each call.
bool no_fastscan_switch();
bool no_constfold_switch();
// VQX_NO_PROOF, present: no method is proven on its first run, so all code runs on the checked
// handlers. Read each call.
bool no_proof_switch();

}  // namespace kv
