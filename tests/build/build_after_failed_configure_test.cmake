# Runs scripts/build on a small project whose first configure fails and whose second succeeds,
# in the same folder: the second run must configure again rather than build from nothing.
# Run with -DSOURCE=<project> -DWORK=<empty folder>.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/scripts/build DESTINATION ${WORK}/scripts)
file(WRITE ${WORK}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.20)
project(probe NONE)
option(KIVO_DEV_OVERRIDES "as the project has it" OFF)
if(EXISTS ${CMAKE_SOURCE_DIR}/fail)
  message(FATAL_ERROR "this configure fails")
endif()
add_custom_target(probe ALL COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/built)
]=])

file(WRITE ${WORK}/fail "")
execute_process(COMMAND ${WORK}/scripts/build RESULT_VARIABLE first OUTPUT_QUIET ERROR_QUIET)
if(NOT first)
  message(FATAL_ERROR "the first configure was meant to fail")
endif()
if(NOT EXISTS ${WORK}/build/CMakeCache.txt)
  message(FATAL_ERROR "the failed configure left no cache: nothing is checked")
endif()

file(REMOVE ${WORK}/fail)
execute_process(COMMAND ${WORK}/scripts/build RESULT_VARIABLE second OUTPUT_QUIET
                ERROR_VARIABLE errors)
if(second OR NOT EXISTS ${WORK}/build/built)
  message(FATAL_ERROR "scripts/build stayed broken after a failed configure: ${errors}")
endif()
file(REMOVE_RECURSE ${WORK})
