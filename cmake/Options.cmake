# Options shared by every target of the project, carried by the INTERFACE target kv_options.
option(KV_WERROR "Treat warnings as errors" OFF)
option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KV_GC_STRESS "Collect garbage at every collection point" OFF)
option(KV_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(KV_BUILD_APP "Build the runner and the application (Qt 6)" ON)
option(KV_BUILD_BENCHMARKS "Build the benchmark programs" ON)
option(KV_UNITY "Compile the application and the test programs in batches of sources" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Called by app/ and tests/ for their targets: a batch compiles the headers (Qt's,
# GoogleTest's, the JSON library's) and the templates they instantiate once instead of once per
# file, which halves the build. Names at file scope must then differ between the files of one
# target. GCC takes a batch's sources for headers and would warn of every coroutine frame that
# holds a type of the source's own.
macro(kv_unity_builds)
  set(CMAKE_UNITY_BUILD ${KV_UNITY})
  if(KV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endmacro()

add_library(kv_options INTERFACE)
target_compile_features(kv_options INTERFACE cxx_std_20)
target_compile_options(kv_options INTERFACE -Wall -Wextra)
target_compile_definitions(kv_options INTERFACE _GLIBCXX_ASSERTIONS)
if(KV_WERROR)
  target_compile_options(kv_options INTERFACE -Werror)
  # GCC 12 at -O3 sees overlapping copies inside std::string's own operator+ (its bug 105329),
  # which no code of ours can avoid; they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(kv_options INTERFACE -Wno-error=restrict)
  endif()
endif()
if(KV_SANITIZE)
  target_compile_options(kv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(kv_options INTERFACE -fsanitize=address,undefined)
  # For the few tests that size their work to the build (GCC and clang name it differently).
  target_compile_definitions(kv_options INTERFACE KV_SANITIZED=1)
  # Clang's function-type check (GCC has none) cannot be emitted for coroutines: clang 14 fails
  # with "Cannot represent a difference across sections".
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(kv_options INTERFACE -fno-sanitize=function)
  endif()
endif()
if(KV_GC_STRESS)
  target_compile_definitions(kv_options INTERFACE KV_GC_STRESS=1)
endif()
# The fuzz targets are built in the sanitizer build, beside the tests: only the code they feed
# (the machine's libraries) carries libFuzzer's coverage counters, which the sanitizers' runtime
# answers with no-ops in the test programs.
if(KV_FUZZ AND NOT KV_SANITIZE)
  message(FATAL_ERROR "KV_FUZZ needs KV_SANITIZE (and clang)")
endif()
add_library(kv_fuzz_coverage INTERFACE)
if(KV_FUZZ)
  target_compile_options(kv_fuzz_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Qt code (runner, application and their tests) adds these to kv_options.
add_library(kv_qt_options INTERFACE)
target_link_libraries(kv_qt_options INTERFACE kv_options)
target_compile_definitions(kv_qt_options INTERFACE QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS
  QT_NO_CAST_FROM_BYTEARRAY)
