# The location catalogue (app/data/locations.csv) read at configure time: the client's table is
# generated from it, and so is every list the build makes of its places or countries.

# Writes the catalogue's entries as C++ initialisers into `output` (only when they change) and
# sets `codes_var` to its country codes, each once, in lower case, in the catalogue's order.
function(kivo_read_catalogue source output codes_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} lines ENCODING UTF-8)
  set(number "-?[0-9]+(\\.[0-9]+)?")
  set(pattern "^([A-Z][A-Z]),([^,\"\\\\]+),([^,\"\\\\]+),(${number}),(${number}),(free|pro)$")
  set(entries "")
  set(codes)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "${pattern}")
      message(FATAL_ERROR "${source}: not a place (code,country,city,latitude,longitude,"
                          "free or pro): ${line}")
    endif()
    set(free false)
    if(CMAKE_MATCH_8 STREQUAL "free")
      set(free true)
    endif()
    string(APPEND entries "{u\"${CMAKE_MATCH_1}\"_s, u\"${CMAKE_MATCH_2}\"_s, "
                          "u\"${CMAKE_MATCH_3}\"_s, ${CMAKE_MATCH_4}, ${CMAKE_MATCH_6}, ${free}},\n")
    string(TOLOWER ${CMAKE_MATCH_1} code)
    list(APPEND codes ${code})
  endforeach()
  if(NOT codes)
    message(FATAL_ERROR "${source} lists no place")
  endif()
  list(REMOVE_DUPLICATES codes)
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from ${source}.\n${entries}" @ONLY)
  set(${codes_var} ${codes} PARENT_SCOPE)
endfunction()
