# Run by ctest as the test "every_test_has_a_time_limit": every test of the build folder BUILD has a
# time limit of its own (TIMEOUT), so that a test that hangs fails instead of stalling the run, and
# none is shorter than LEAST seconds (the build's limit of a test: a limit set apart is scaled too).
# CHECK, the program time_limit_check, reads ctest's listing of the tests once (TimeLimitCheck.h).
#   cmake -DCTEST=ctest -DCHECK=time_limit_check -DBUILD=folder -DLEAST=seconds -P TimeLimits.cmake
if(NOT LEAST GREATER 0)
  message(FATAL_ERROR "LEAST (seconds) is needed")
endif()
# The programs run in BUILD: a path is taken from here.
foreach(program CTEST CHECK)
  if(${program} MATCHES "/")
    get_filename_component(${program} "${${program}}" ABSOLUTE)
  endif()
endforeach()
execute_process(COMMAND "${CTEST}" --show-only=json-v1 COMMAND "${CHECK}" "${LEAST}" "${BUILD}"
                WORKING_DIRECTORY "${BUILD}" RESULTS_VARIABLE statuses OUTPUT_VARIABLE verdict
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# One status for both when one of them could not be started.
list(LENGTH statuses run)
if(NOT run EQUAL 2)
  message(FATAL_ERROR "${CTEST} or ${CHECK} could not be run in ${BUILD}: ${statuses}")
endif()
list(GET statuses 0 listed)
list(GET statuses 1 checked)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "ctest --show-only=json-v1 failed in ${BUILD}")
endif()
if(checked EQUAL 0)
  message(STATUS "${verdict}")
elseif(checked EQUAL 1)
  message(FATAL_ERROR "${verdict}")
else()
  message(FATAL_ERROR "${CHECK} failed (${checked}) on the listing of the tests in ${BUILD}")
endif()
