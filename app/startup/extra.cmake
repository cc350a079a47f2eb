# The window channel's codec, the shared command-line rule and process-alive check, with the
# entry table of the application image, used by the application (through app_startup) and by the runner program,
# which links nothing else of the application.
add_library(app_channel STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/channel_codec.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/file_argument.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/process_alive_posix.cpp)
kv_app_headers(app_channel startup/channel startup/app_entry.h)
target_link_libraries(app_channel PUBLIC kv_qt_options Qt6::Core)
target_link_libraries(app_startup PUBLIC app_channel)

# The six root certificates the application adds to its TLS trust store where the system's
# lacks them, taken by subject name from Debian's Mozilla bundle (ca-certificates) into a
# generated include, each with its subject-name hash: the name under which OpenSSL looks a root
# up in the system's certificate folder (empty without the openssl program: then the root is
# taken as missing there).
set(kv_roots USERTrust_ECC_Certification_Authority USERTrust_RSA_Certification_Authority ISRG_Root_X1
  ISRG_Root_X2 Sectigo_Public_Server_Authentication_Root_E46 Sectigo_Public_Server_Authentication_Root_R46)
find_program(KV_OPENSSL_PROGRAM openssl)
set(kv_roots_text "")
foreach(root ${kv_roots})
  find_file(KV_ROOT_${root} ${root}.crt PATHS /usr/share/ca-certificates/mozilla NO_DEFAULT_PATH)
  if(NOT KV_ROOT_${root})
    message(FATAL_ERROR "${root}.crt not found: install ca-certificates (tools/install-deps.sh)")
  endif()
  file(READ ${KV_ROOT_${root}} pem)
  set(hash "")
  if(KV_OPENSSL_PROGRAM)
    execute_process(COMMAND ${KV_OPENSSL_PROGRAM} x509 -noout -subject_hash -in ${KV_ROOT_${root}}
      OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE hash_result)
    if(NOT hash_result EQUAL 0 OR NOT hash MATCHES "^[0-9a-f]+$")
      set(hash "")
    endif()
  endif()
  string(APPEND kv_roots_text "{\"${hash}\", R\"PEM(${pem})PEM\"},\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_ROOT_${root}})
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/startup/trusted_roots_pem.inc CONTENT "${kv_roots_text}")
target_include_directories(app_startup PRIVATE ${CMAKE_BINARY_DIR}/generated/startup)
