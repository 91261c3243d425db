# Configures the client with a libcurl prefix that holds none: the configure must fail and say
# where it looked, rather than build against another curl.
# Run with -DSOURCE=<project> -DWORK=<empty folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/no-curl)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja -DKIVO_BUILD_TESTS=OFF
          -DKIVO_CURL_PREFIX=${WORK}/no-curl
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${WORK})
if(NOT result)
  message(FATAL_ERROR "the configure succeeded without the client's libcurl")
endif()
string(REPLACE "\n" " " errors "${errors}")
string(REGEX REPLACE " +" " " errors "${errors}")
if(NOT errors MATCHES "No libcurl of the client's own in ${WORK}/no-curl")
  message(FATAL_ERROR "the configure failed, but not for the missing libcurl: ${errors}")
endif()
