# The account keeps its secrets in the desktop's keyring through QtKeychain (Secret Service).
find_package(Qt6Keychain REQUIRED)
target_link_libraries(app_account PUBLIC Qt6Keychain::Qt6Keychain)

# The service's API root built into the application; a run may replace it with
# VQX_API_BASE_URL (https only).
set(KV_API_BASE_URL "https://kavrilo.example/api" CACHE STRING "The service's API base URL (https, ending in /api)")
if(NOT KV_API_BASE_URL MATCHES "^https://[^/]+(/.*)?/api$")
  message(FATAL_ERROR "KV_API_BASE_URL must be an https URL whose path ends in /api: ${KV_API_BASE_URL}")
endif()
target_compile_definitions(app_account PRIVATE KV_API_BASE_URL="${KV_API_BASE_URL}")
