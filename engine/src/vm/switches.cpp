/*
 * Reads environment variables by two rules: a presence test, and a text test that also turns down
 * empty or ill-formed values. The class methods hold their first answer in a static, while the
 * free functions query the environment on every call.
 */
#include "vm/switches.h"

#include <cstdlib>

#include "vm/text.h"

namespace kv {

std::optional<std::string> EngineSwitches::text_value(const char* raw) {
  if (raw == nullptr || *raw == '\0') return std::nullopt;
  // Copied because the storage getenv points to may be overwritten by a later change to the
  // environment.
  std::string text(raw);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

const std::optional<std::string>& EngineSwitches::trace_exceptions() {
  static const std::optional<std::string> value = text_value(std::getenv("VQX_TRACE_EXC"));
  return value;
}

bool EngineSwitches::no_memo() {
  static const bool value = presence_value(std::getenv("VQX_NO_MEMO"));
  return value;
}

bool EngineSwitches::trace_net() {
  static const bool value = text_value(std::getenv("VQX_TRACE_NET")).has_value();
  return value;
}

bool EngineSwitches::no_compat() {
  static const bool value = presence_value(std::getenv("VQX_NO_COMPAT"));
  return value;
}

bool no_fastscan_switch() { return EngineSwitches::presence_value(std::getenv("VQX_NO_FASTSCAN")); }

bool no_constfold_switch() { return EngineSwitches::presence_value(std::getenv("VQX_NO_CONSTFOLD")); }

bool no_proof_switch() { return EngineSwitches::presence_value(std::getenv("VQX_NO_PROOF")); }

}  // namespace kv
