# VEXA_SCIPY_PYTHON: a python3 that imports scipy (the system's first, as
# python3-scipy installs it there), empty when there is none. Checked on
# every configure, so that installing scipy later is seen.
set(VEXA_SCIPY_PYTHON "")
foreach(candidate /usr/bin/python3 python3)
  find_program(python_candidate NAMES ${candidate} NO_CACHE)
  if(python_candidate)
    execute_process(COMMAND ${python_candidate} -c "import scipy.optimize, numpy"
                    RESULT_VARIABLE scipy_missing OUTPUT_QUIET ERROR_QUIET)
    if(scipy_missing EQUAL 0)
      set(VEXA_SCIPY_PYTHON ${python_candidate})
      break()
    endif()
  endif()
endforeach()
