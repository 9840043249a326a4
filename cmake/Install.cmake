# Install rules: the headers, libvelandrix.so with its SONAME links, the velandrix tool, a CMake
# package (find_package(velandrix CONFIG) gives velandrix::velandrix), velandrix.pc for
# pkg-config, the Python binding and the two user guides, all under GNUInstallDirs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELANDRIX_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/velandrix" CACHE STRING
    "Where the CMake package files go, relative to the install prefix")
# Debian's python3 reads /usr/lib/python3/dist-packages, whatever the library directory is.
set(VELANDRIX_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python binding goes, relative to the install prefix")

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
endif()
if(TARGET velandrix_man_page)
    install(FILES "${PROJECT_BINARY_DIR}/velandrix.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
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
install(FILES "${PROJECT_SOURCE_DIR}/docs/cli.md" "${PROJECT_SOURCE_DIR}/docs/definition-format.md"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
