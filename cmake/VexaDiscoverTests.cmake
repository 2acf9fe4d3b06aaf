cmake_minimum_required(VERSION 3.25)
# Run after a test program is built: lists its test cases and writes the
# CTest file that registers them. One CTest test per test suite (one process
# runs the suite's cases, so the program's start-up is paid once per suite);
# suites named in ISOLATED get one process per case, for tests of
# process-wide state.
#
# Variables: TEST_EXE, OUT_FILE, LABEL, ISOLATED (semicolon list), ENV (the
# tests' environment, entries separated by "|").
string(REPLACE "|" ";" ENV "${ENV}")
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT_FILE}")
  message(FATAL_ERROR "Cannot list the tests of ${TEST_EXE}: ${rc}\n${listing}\n${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suite "")
macro(add_one name filter)
  string(APPEND content
    "add_test([=[${name}]=] [=[${TEST_EXE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES LABELS [=[${LABEL}]=] ENVIRONMENT [=[${ENV}]=])\n")
endmacro()
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    # A parameterised suite "Prefix/Suite" is named by its last part.
    string(REGEX REPLACE "^.*/" "" plain "${suite}")
    if(NOT plain IN_LIST ISOLATED)
      add_one("${LABEL}.${suite}" "${suite}.*")
    endif()
  else()
    string(STRIP "${line}" case)
    string(REGEX REPLACE "^.*/" "" plain "${suite}")
    if(plain IN_LIST ISOLATED)
      add_one("${LABEL}.${suite}.${case}" "${suite}.${case}")
    endif()
  endif()
endforeach()
file(WRITE "${OUT_FILE}" "${content}")
