# Fails when one of FILES includes a header whose path matches PATTERN; touches STAMP otherwise.
# Run by kv_forbid_includes (engine/CMakeLists.txt) so that a machine layer never includes a
# layer above it.
set(found "")
foreach(f ${FILES})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${PATTERN}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND found "${f}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "includes of a layer above:\n  ${text}")
endif()
file(TOUCH ${STAMP})
