# Runs a command and passes only when it ends with the exit code expected and
# prints what is expected. A crash or a sanitizer's report at exit changes the
# code, so it fails the test even when the words were right.
#
#   cmake -DEXPECT_CODE=<n> -DEXPECT_OUTPUT=<regex> [-DWITHOUT_DISPLAY=ON]
#         -P ExpectRun.cmake -- <command> [arguments...]
set(command)
set(found OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
    if(found)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(found ON)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "no command after --")
endif()
if(WITHOUT_DISPLAY)
    unset(ENV{DISPLAY})
    unset(ENV{WAYLAND_DISPLAY})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT "${code}" STREQUAL "${EXPECT_CODE}")
    message(FATAL_ERROR "exit code ${code}, not ${EXPECT_CODE}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT_OUTPUT}")
    message(FATAL_ERROR "the output does not say: ${EXPECT_OUTPUT}")
endif()
