# The fallback jar inspection reads the zip with the engine's reader (kv_common).
target_link_libraries(app_library PRIVATE kv_common)
