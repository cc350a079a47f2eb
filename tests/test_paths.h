// Where the tests find what the build made for them. The build fixes the paths; an
// environment variable of the same name overrides each one.
#pragma once

#include <cstdlib>
#include <string>

namespace kv::test {

inline std::string path_setting(const char* env, const char* built) {
  const char* v = std::getenv(env);
  return v && *v ? v : built;
}

// Test jars compiled from tests/fixtures/<name> (as <name>.jar) and their class folders.
inline std::string fixtures_dir() { return path_setting("KV_FIXTURES", KV_FIXTURES); }
// The compiled classes of the embedded class library.
inline std::string classlib_classes_dir() { return path_setting("KV_CLASSLIB_CLASSES", KV_CLASSLIB_CLASSES); }
inline std::string source_dir() { return path_setting("KV_SOURCE_DIR", KV_SOURCE_DIR); }
// Real game jars kept beside the project; tests that use them skip when it is missing.
inline std::string shared_games_dir() { return path_setting("KV_SHARED_GAMES", KV_SHARED_GAMES); }

}  // namespace kv::test
