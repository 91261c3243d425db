# The programs in dist/ ship stripped; the debug information of each is kept beside them in
# dist/.debug/<name>.debug, which gdb finds through the program's debug link.
function(kivo_split_debug)
  if(NOT CMAKE_OBJCOPY OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(debug_dir ${KIVO_DIST_DIR}/.debug)
  set(stamps)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(file $<TARGET_FILE:${target}>)
    set(debug ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
    set(stamp ${CMAKE_BINARY_DIR}/split_debug/${target}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${debug}
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${debug} ${file}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${target}
      COMMENT "Splitting the debug information off ${target}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(kivo_split_debug ALL DEPENDS ${stamps})
endfunction()
