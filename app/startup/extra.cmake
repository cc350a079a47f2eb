# The window channel's codec and the shared command-line rule, used by the application
# (through app_startup) and by the runner program, which links nothing else of the application.
add_library(app_channel STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/channel_codec.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/file_argument.cpp)
target_include_directories(app_channel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_channel PUBLIC kv_qt_options Qt6::Core)
target_link_libraries(app_startup PUBLIC app_channel)



# Sound output through Qt Multimedia: a module of its own (data/libapp_sound_qt.so beside the
# application image), loaded with dlopen on the first sound a game makes. It implements the
# interfaces of sound_output.h, defined wholly in that header, and links nothing of the app.
add_library(app_sound_qt MODULE ${CMAKE_CURRENT_LIST_DIR}/sound_qt/qt_sound_output.cpp)
target_include_directories(app_sound_qt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_sound_qt PRIVATE kv_qt_options Qt6::Core Qt6::Multimedia)
set_target_properties(app_sound_qt PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The application's SoundFont, assets/sound/vqx_gm.sf2 of its asset bundle: Debian's General
# MIDI bank of csound-soundfont (public domain), copied at build time and never committed.
find_file(KV_GM_SOUNDFONT sf_GMbank.sf2 PATHS /usr/share/sounds/sf2 NO_DEFAULT_PATH)
if(NOT KV_GM_SOUNDFONT)
  message(FATAL_ERROR "sf_GMbank.sf2 not found: install csound-soundfont (tools/install-deps.sh)")
endif()
set(KV_APP_SOUNDFONT ${CMAKE_BINARY_DIR}/bin/data/assets/sound/vqx_gm.sf2)
add_custom_command(OUTPUT ${KV_APP_SOUNDFONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/data/assets/sound
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_GM_SOUNDFONT} ${KV_APP_SOUNDFONT}
  DEPENDS ${KV_GM_SOUNDFONT}
  VERBATIM)
add_custom_target(app_assets ALL DEPENDS ${KV_APP_SOUNDFONT})
set(KV_APP_SOUNDFONT ${KV_APP_SOUNDFONT} PARENT_SCOPE)

# The core client reaches kavrilo_core through its C interface alone (src/kavrilo_core.h),
# loaded at run time; whatever builds the application gets the library, the sound module and
# the SoundFont beside it.
target_include_directories(app_startup PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(app_startup PUBLIC ${CMAKE_DL_LIBS})
add_dependencies(app_startup kavrilo_core app_sound_qt app_assets)

# The six root certificates the application adds to its TLS trust store at start, taken by
# subject name from Debian's Mozilla bundle (ca-certificates) into a generated include.
set(kv_roots USERTrust_ECC_Certification_Authority USERTrust_RSA_Certification_Authority ISRG_Root_X1
  ISRG_Root_X2 Sectigo_Public_Server_Authentication_Root_E46 Sectigo_Public_Server_Authentication_Root_R46)
set(kv_roots_text "")
foreach(root ${kv_roots})
  find_file(KV_ROOT_${root} ${root}.crt PATHS /usr/share/ca-certificates/mozilla NO_DEFAULT_PATH)
  if(NOT KV_ROOT_${root})
    message(FATAL_ERROR "${root}.crt not found: install ca-certificates (tools/install-deps.sh)")
  endif()
  file(READ ${KV_ROOT_${root}} pem)
  string(APPEND kv_roots_text "R\"PEM(${pem})PEM\",\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_ROOT_${root}})
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/startup/trusted_roots_pem.inc CONTENT "${kv_roots_text}")
target_include_directories(app_startup PRIVATE ${CMAKE_BINARY_DIR}/generated/startup)
