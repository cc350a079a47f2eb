# The application's fonts: the Quicksand faces of Debian's fonts-quicksand, copied at configure
# time into the build and compiled into the control kit as resources (":/kavrilo/fonts/").
set(kv_quicksand_dir /usr/share/fonts/truetype/quicksand)
set(kv_font_files)
foreach(face Light Regular Medium Bold)
  set(src ${kv_quicksand_dir}/Quicksand-${face}.ttf)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "missing ${src} (Debian package fonts-quicksand)")
  endif()
  configure_file(${src} ${CMAKE_CURRENT_BINARY_DIR}/shell_fonts/fonts/Quicksand-${face}.ttf COPYONLY)
  list(APPEND kv_font_files ${CMAKE_CURRENT_BINARY_DIR}/shell_fonts/fonts/Quicksand-${face}.ttf)
endforeach()
configure_file(/usr/share/doc/fonts-quicksand/copyright
  ${CMAKE_CURRENT_BINARY_DIR}/shell_fonts/fonts/Quicksand-copyright.txt COPYONLY)
list(APPEND kv_font_files ${CMAKE_CURRENT_BINARY_DIR}/shell_fonts/fonts/Quicksand-copyright.txt)
qt_add_resources(app_kit kavrilo_fonts
  PREFIX /kavrilo
  BASE ${CMAKE_CURRENT_BINARY_DIR}/shell_fonts
  FILES ${kv_font_files})

# The Vietnamese texts of Qt's own file dialog and standard buttons (Debian ships no Vietnamese
# translation of Qt): compiled by lrelease at build time into the control kit as a resource
# (":/kavrilo/translations/qt_vi.qm"), loaded by installQtTranslations().
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
qt_add_lrelease(app_kit TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/kit/translations/qt_vi.ts
  NO_GLOBAL_TARGET QM_FILES_OUTPUT_VARIABLE kv_qm_files)
qt_add_resources(app_kit kavrilo_translations
  PREFIX /kavrilo/translations
  BASE ${CMAKE_CURRENT_BINARY_DIR}
  FILES ${kv_qm_files})
