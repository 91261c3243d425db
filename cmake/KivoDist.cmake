# The programs in dist/ ship stripped; the debug information of each is kept beside them in
# dist/.debug/<name>.debug, which gdb finds through the program's debug link. The split is part
# of each program's own build step: whatever copies or packs a program never sees it half
# rewritten.
function(kivo_split_debug)
  if(NOT CMAKE_OBJCOPY OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(debug_dir ${KIVO_DIST_DIR}/.debug)
  foreach(target IN LISTS ARGN)
    set(file $<TARGET_FILE:${target}>)
    set(debug ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${debug}
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${debug} ${file}
      COMMENT "Splitting the debug information off ${target}"
      VERBATIM)
  endforeach()
endfunction()

# The version resource of the Windows program `name`, made from cmake/version.rc.in into
# `<name>_version.rc` of the current build folder; `var` gets its path.
function(kivo_version_resource name var)
  set(KIVO_RC_NAME ${name})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  set(${var} ${rc} PARENT_SCOPE)
endfunction()
