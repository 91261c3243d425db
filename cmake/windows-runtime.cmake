# Lays the DLLs that kivo.exe loads beside it in the installed folder: the Qt plugins it needs,
# then every library these and the program import, found in the given folders (Qt's DLLs, the
# mingw runtime); what none of them holds is the system's. Run with cmake -P, given PROGRAM,
# DEST, QT_PREFIX, PLUGINS (a;b), SEARCH (a;b), OBJDUMP and STRIP.
cmake_policy(VERSION 3.25)
set(pending ${PROGRAM})
foreach(plugin IN LISTS PLUGINS)
  get_filename_component(kind ${plugin} DIRECTORY)
  file(COPY ${QT_PREFIX}/plugins/${plugin} DESTINATION ${DEST}/${kind})
  list(APPEND pending ${DEST}/${plugin})
endforeach()

set(seen)
while(pending)
  list(POP_FRONT pending module)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" name "${import}")
    if(name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    foreach(folder ${QT_PREFIX}/bin ${SEARCH})
      if(EXISTS ${folder}/${name})
        file(COPY ${folder}/${name} DESTINATION ${DEST})
        # The runtime comes with its debug information, which the installed folder does without.
        execute_process(COMMAND ${STRIP} --strip-debug ${DEST}/${name} COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND pending ${DEST}/${name})
        break()
      endif()
    endforeach()
  endforeach()
endwhile()
