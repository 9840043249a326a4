# The manual pages of the velandrix tool, velandrix(1) and velandrix-SUBCOMMAND(1) for every
# subcommand, and its bash completion: made from the tool's own --help when it is built
# (packaging/tool_pages.py), so that they name every subcommand and option it has.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
    message(STATUS "python3 not found: the manual pages and the bash completion are not made")
    return()
endif()

set(VELANDRIX_MAN_DIR "${PROJECT_BINARY_DIR}/man/man1")
set(VELANDRIX_COMPLETION "${PROJECT_BINARY_DIR}/completion/velandrix")
set(VELANDRIX_PAGES_SCRIPT "${PROJECT_SOURCE_DIR}/packaging/tool_pages.py")
set(VELANDRIX_COMPLETION_TEMPLATE "${PROJECT_SOURCE_DIR}/packaging/velandrix.bash.in")
add_custom_command(
    OUTPUT "${VELANDRIX_MAN_DIR}/velandrix.1" "${VELANDRIX_COMPLETION}"
    COMMAND "${Python3_EXECUTABLE}" "${VELANDRIX_PAGES_SCRIPT}" "$<TARGET_FILE:velandrix_cli>"
            "${PROJECT_VERSION}" "${VELANDRIX_MAN_DIR}" "${VELANDRIX_COMPLETION_TEMPLATE}"
            "${VELANDRIX_COMPLETION}"
    DEPENDS velandrix_cli "${VELANDRIX_PAGES_SCRIPT}" "${VELANDRIX_COMPLETION_TEMPLATE}"
    COMMENT "Making the manual pages and the bash completion of velandrix"
    VERBATIM)
add_custom_target(velandrix_tool_pages ALL
    DEPENDS "${VELANDRIX_MAN_DIR}/velandrix.1" "${VELANDRIX_COMPLETION}")

install(DIRECTORY "${VELANDRIX_MAN_DIR}" DESTINATION "${CMAKE_INSTALL_MANDIR}")
install(FILES "${VELANDRIX_COMPLETION}" DESTINATION "${VELANDRIX_BASH_COMPLETION_DIR}")
