# Install rules: the headers, libvelandrix.so with its SONAME links, the velandrix tool with a
# manual page per subcommand and its bash completion, a CMake package (find_package(velandrix
# CONFIG) gives velandrix::velandrix), velandrix.pc for pkg-config, the Python binding, the guides,
# and the bridge's sample configuration, systemd unit and system user, all under GNUInstallDirs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELANDRIX_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/velandrix" CACHE STRING
    "Where the CMake package files go, relative to the install prefix")
# Debian's python3 reads /usr/lib/python3/dist-packages, whatever the library directory is.
set(VELANDRIX_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python binding goes, relative to the install prefix")
# systemd reads units and sysusers files under /usr/lib and /usr/local/lib alike.
set(VELANDRIX_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the bridge's systemd unit goes, relative to the install prefix")
set(VELANDRIX_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING
    "Where the bridge's system user is declared, relative to the install prefix")
set(VELANDRIX_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the tool's bash completion goes, relative to the install prefix")

# A file whose @VARIABLE@ is a path under the prefix that `cmake --install --prefix` and CPack
# choose at install time, so it is configured when it is installed. `directory` is relative to
# the prefix, or absolute.
function(velandrix_install_configured template output variable directory destination)
    install(CODE "
        set(${variable} \"${directory}\")
        if(NOT IS_ABSOLUTE \"\${${variable}}\")
            set(${variable} \"\${CMAKE_INSTALL_PREFIX}/\${${variable}}\")
        endif()
        configure_file(\"${template}\" \"${output}\" @ONLY)
    ")
    install(FILES "${output}" DESTINATION "${destination}")
endfunction()

install(TARGETS velandrix EXPORT velandrixTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/velandrix.h"
    "${PROJECT_SOURCE_DIR}/include/velandrix_ext.h" "${PROJECT_SOURCE_DIR}/include/velandrix.hpp"
    "${PROJECT_SOURCE_DIR}/include/velandrix_types.hpp"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
if(TARGET velandrix_cli)
    install(TARGETS velandrix_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    include("${CMAKE_CURRENT_LIST_DIR}/ToolPages.cmake")
    # The bridge as a system service: installed, never enabled; the user it runs as; and a
    # configuration to start from.
    velandrix_install_configured("${PROJECT_SOURCE_DIR}/packaging/velandrix-onvif.service.in"
        "${PROJECT_BINARY_DIR}/install-time/velandrix-onvif.service" VELANDRIX_UNIT_BINDIR
        "${CMAKE_INSTALL_BINDIR}" "${VELANDRIX_SYSTEMD_UNIT_DIR}")
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/velandrix.sysusers"
        DESTINATION "${VELANDRIX_SYSUSERS_DIR}" RENAME velandrix.conf)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/onvif.toml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/velandrix/examples")
endif()
# The built-in texts as files, for users to start their own definitions from.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/definitions/"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/velandrix/definitions"
    FILES_MATCHING PATTERN "*.txt")

install(EXPORT velandrixTargets NAMESPACE velandrix::
    DESTINATION "${VELANDRIX_CMAKE_PACKAGE_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/velandrixConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/velandrixConfig.cmake"
    INSTALL_DESTINATION "${VELANDRIX_CMAKE_PACKAGE_DIR}")
# The ABI changes only with the major version, as the SONAME does.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/velandrixConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/velandrixConfig.cmake"
    "${PROJECT_BINARY_DIR}/velandrixConfigVersion.cmake"
    DESTINATION "${VELANDRIX_CMAKE_PACKAGE_DIR}")

# velandrix.pc names the prefix that the files are installed under, which `cmake --install
# --prefix` and CPack choose at install time. So the file is made in two steps: everything but the
# prefix now, the prefix when it is installed.
function(velandrix_pc_directory variable directory)
    if(IS_ABSOLUTE "${directory}")
        set(${variable} "${directory}" PARENT_SCOPE)
    else()
        set(${variable} "\${prefix}/${directory}" PARENT_SCOPE)
    endif()
endfunction()
velandrix_pc_directory(VELANDRIX_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
velandrix_pc_directory(VELANDRIX_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(VELANDRIX_PC_PREFIX "@VELANDRIX_PC_PREFIX@")
set(VELANDRIX_PC_TEMPLATE "${PROJECT_BINARY_DIR}/pkgconfig/velandrix.pc.in")
set(VELANDRIX_PC_FILE "${PROJECT_BINARY_DIR}/pkgconfig/velandrix.pc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/velandrix.pc.in" "${VELANDRIX_PC_TEMPLATE}" @ONLY)
install(CODE "
    set(VELANDRIX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${VELANDRIX_PC_TEMPLATE}\" \"${VELANDRIX_PC_FILE}\" @ONLY)
")
install(FILES "${VELANDRIX_PC_FILE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/bindings/python/velandrix"
    DESTINATION "${VELANDRIX_PYTHON_INSTALL_DIR}"
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
    PATTERN "__pycache__" EXCLUDE)
# The binding looks for the library where this tree puts it, relative to the package's folder.
if(IS_ABSOLUTE "${VELANDRIX_PYTHON_INSTALL_DIR}")
    set(VELANDRIX_PYTHON_PACKAGE_DIR "${VELANDRIX_PYTHON_INSTALL_DIR}/velandrix")
else()
    set(VELANDRIX_PYTHON_PACKAGE_DIR "\${CMAKE_INSTALL_PREFIX}/${VELANDRIX_PYTHON_INSTALL_DIR}/velandrix")
endif()
set(VELANDRIX_PYTHON_LIBRARY_DIRECTORY "@VELANDRIX_PYTHON_LIBRARY_DIRECTORY@")
configure_file("${PROJECT_SOURCE_DIR}/bindings/python/installed.py.in"
    "${PROJECT_BINARY_DIR}/install-time/_installed.py.in" @ONLY)
install(CODE "
    set(library \"${CMAKE_INSTALL_LIBDIR}\")
    if(NOT IS_ABSOLUTE \"\${library}\")
        set(library \"\${CMAKE_INSTALL_PREFIX}/\${library}\")
    endif()
    file(RELATIVE_PATH VELANDRIX_PYTHON_LIBRARY_DIRECTORY \"${VELANDRIX_PYTHON_PACKAGE_DIR}\"
         \"\${library}\")
    configure_file(\"${PROJECT_BINARY_DIR}/install-time/_installed.py.in\"
                   \"${PROJECT_BINARY_DIR}/install-time/_installed.py\" @ONLY)
")
install(FILES "${PROJECT_BINARY_DIR}/install-time/_installed.py"
    DESTINATION "${VELANDRIX_PYTHON_INSTALL_DIR}/velandrix")
# The guides, and every page they name.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/cli.md"
    "${PROJECT_SOURCE_DIR}/docs/definition-format.md" "${PROJECT_SOURCE_DIR}/docs/onvif.md"
    "${PROJECT_SOURCE_DIR}/docs/onvif-page.png" "${PROJECT_SOURCE_DIR}/docs/simulator.md"
    "${PROJECT_SOURCE_DIR}/docs/architecture.md" "${PROJECT_SOURCE_DIR}/docs/mqtt.md"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/bench/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}/bench")
