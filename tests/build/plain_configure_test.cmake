# Configures the project as a plain `cmake -S . -B <folder>` would (without the client, which
# is not what is checked here) and fails unless the result honours no development override.
# Run with -DSOURCE=<project> -DWORK=<empty folder>.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja
          -DKIVO_BUILD_CLIENT=OFF -DKIVO_BUILD_TESTS=OFF
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result)
  message(FATAL_ERROR "plain configure failed: ${errors}")
endif()
file(STRINGS ${WORK}/CMakeCache.txt setting REGEX "^KIVO_DEV_OVERRIDES:")
file(REMOVE_RECURSE ${WORK})
if(NOT setting STREQUAL "KIVO_DEV_OVERRIDES:BOOL=OFF")
  message(FATAL_ERROR "a plain configure gives ${setting}; it must honour no override")
endif()
