# Shared by the packaging test scripts. run(COMMAND...) runs a command; a failure ends the test
# with the command and what it printed. Its standard output is left in OUTPUT.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}${errors}")
    endif()
    set(OUTPUT "${output}" PARENT_SCOPE)
endfunction()
