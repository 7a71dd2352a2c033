# Runs ffgl-host once (under the cross-compiling emulator when there is one) and checks its
# exit code and that every expected pattern occurs in its combined output, in which each line
# ends in '#' so that a pattern can span lines.
#   -DPROGRAM=... -DEMULATOR=... -DARGUMENTS=a@@b -DEXPECT_EXIT=N -DEXPECT=re1@@re2
#   -DEXPECT_FILES=f1@@f2 (files the run must create; removed before it)
# Lists use "@@" between items: a ';' would split the test's command line.
foreach(list ARGUMENTS EXPECT EXPECT_FILES)
  string(REPLACE "@@" ";" ${list} "${${list}}")
endforeach()

foreach(file IN LISTS EXPECT_FILES)
  file(REMOVE ${file})
  get_filename_component(folder ${file} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
endforeach()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS}
                RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 90)
string(APPEND output "${errors}")
string(REPLACE "\r" "" output "${output}")
string(REPLACE "\n" "#" output "${output}")

set(failed FALSE)
if(NOT "${exit_code}" STREQUAL "${EXPECT_EXIT}")
  message(SEND_ERROR "exit code ${exit_code}, expected ${EXPECT_EXIT}")
  set(failed TRUE)
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT output MATCHES "${pattern}")
    message(SEND_ERROR "output lacks: ${pattern}")
    set(failed TRUE)
  endif()
endforeach()
foreach(file IN LISTS EXPECT_FILES)
  if(NOT EXISTS ${file})
    message(SEND_ERROR "missing output file ${file}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  string(REPLACE "#" "\n" output "${output}")
  message(FATAL_ERROR "ffgl-host ${ARGUMENTS} printed:\n${output}")
endif()
