# Fails unless the dynamic symbols that LIBRARY defines are exactly the twenty exports of
# velandrix.h and the five of velandrix_ext.h.
set(expected
    PTZCloseInterface PTZDegreeToUnit PTZEnumerateFunction PTZEnumerateProtocol
    PTZEnumerateVender PTZGetAbsPTZCommand PTZGetAbsPTZCommandByUnit PTZGetCommand
    PTZGetCommandExt PTZGetCommandStr PTZGetProtocolStr PTZGetRequestAbsPTZCommand
    PTZGetUnitFromBuffer PTZGetVenderProtocolStr PTZGetVenderStr PTZLoadProtocolFile
    PTZLoadProtocolRS PTZOpenInterface PTZUnitToDegree PTZUnloadProtocol
    velandrix_functions velandrix_last_load_error velandrix_load_text velandrix_velocity
    velandrix_version)
if(NOT NM)
    set(NM nm)
endif()
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
    # "address type name"; absolute symbols of version nodes carry no code and are skipped.
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
        if(NOT CMAKE_MATCH_1 STREQUAL "A")
            list(APPEND found "${CMAKE_MATCH_2}")
        endif()
    endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported symbols differ\nexpected: ${expected}\nfound:    ${found}")
endif()
list(LENGTH found count)
message(STATUS "exactly the ${count} exports are defined")
