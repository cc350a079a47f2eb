# Copies every file of SRC except Java and Jasmin sources into OUT, keeping the folder layout; used to
# put manifests and resources into test jars.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f ${files})
  if(NOT f MATCHES "\\.(java|j)$")
    get_filename_component(dir ${OUT}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SRC}/${f} ${OUT}/${f})
  endif()
endforeach()
