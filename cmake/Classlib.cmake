# Builds the embedded class library: javac over engine/classlib with no JDK classes on the
# boot class path, then our own deterministic archive step (sorted entries, fixed times), so the
# same sources give the same bytes on every machine.
find_package(Java 17 REQUIRED COMPONENTS Development)

function(kv_add_classlib out_jar_var)
  set(src_root ${PROJECT_SOURCE_DIR}/engine/classlib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${src_root}/*.java)
  list(SORT sources)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/classlib)
  set(list_file ${work}/sources.txt)
  set(jar ${work}/classlib.jar)
  file(MAKE_DIRECTORY ${work}/empty-boot)
  string(REPLACE ";" "\n" sources_text "${sources}")
  file(WRITE ${list_file}.in "${sources_text}\n")
  configure_file(${list_file}.in ${list_file} COPYONLY)
  add_custom_command(
    OUTPUT ${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}/classes
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/classes
    COMMAND ${Java_JAVAC_EXECUTABLE} -source 8 -target 8 -encoding UTF-8 -nowarn -Xlint:-options
            -bootclasspath ${work}/empty-boot -extdirs "" -implicit:none
            -d ${work}/classes @${list_file}
    COMMAND kv_mkjar ${work}/classes ${jar}
    DEPENDS ${sources} ${list_file} kv_mkjar
    COMMENT "Building the embedded class library"
    VERBATIM)
  add_custom_target(kv_classlib DEPENDS ${jar})
  set(${out_jar_var} ${jar} PARENT_SCOPE)
  set(KV_CLASSLIB_CLASSES ${work}/classes PARENT_SCOPE)
endfunction()
