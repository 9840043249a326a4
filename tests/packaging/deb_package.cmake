# Builds the Debian package with `cpack -G DEB` and inspects it: its control fields, its file
# list (dpkg-deb -c) and the prefix its velandrix.pc names.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=... -DVERSION=... -DLIBDIR=...
#         -DINCLUDEDIR=... -DBINDIR=... -DPYTHONDIR=... -DPACKAGEDIR=... [-DCLI=ON]
#         [-DTOOL_FILES=ON]
#         -P deb_package.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_helper.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
run("${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
file(GLOB packages "${WORK_DIR}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages: ${packages}")
endif()
get_filename_component(name "${packages}" NAME)
if(NOT name MATCHES "^velandrix_${VERSION}_[a-z0-9]+\\.deb$")
    message(FATAL_ERROR "the package is named ${name}")
endif()

run("${DPKG_DEB}" --field "${packages}" Package Version Depends)
if(NOT OUTPUT MATCHES "Package: velandrix\n" OR NOT OUTPUT MATCHES "Version: ${VERSION}\n" OR
   NOT OUTPUT MATCHES "Depends:[^\n]*libc6")
    message(FATAL_ERROR "control fields:\n${OUTPUT}")
endif()

# The file list: every file under /usr, with the library's name links.
run("${DPKG_DEB}" --contents "${packages}")
set(listing "${OUTPUT}")
string(REGEX MATCH "\n[^\n]* \\./[^u\n][^\n]*" outside "\n${listing}")
if(outside)
    message(FATAL_ERROR "a file outside /usr:${outside}")
endif()
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(usr "./usr")
set(expected
    "${usr}/${INCLUDEDIR}/velandrix.h\n"
    "${usr}/${INCLUDEDIR}/velandrix_ext.h\n"
    "${usr}/${INCLUDEDIR}/velandrix.hpp\n"
    "${usr}/${INCLUDEDIR}/velandrix_types.hpp\n"
    "${usr}/${LIBDIR}/libvelandrix.so.${VERSION}\n"
    "${usr}/${LIBDIR}/libvelandrix.so.${major} -> libvelandrix.so.${VERSION}\n"
    "${usr}/${LIBDIR}/libvelandrix.so -> libvelandrix.so.${major}\n"
    "${usr}/${PACKAGEDIR}/velandrixConfig.cmake\n"
    "${usr}/${PACKAGEDIR}/velandrixConfigVersion.cmake\n"
    "${usr}/${PACKAGEDIR}/velandrixTargets.cmake\n"
    "${usr}/${LIBDIR}/pkgconfig/velandrix.pc\n"
    "${usr}/${PYTHONDIR}/velandrix/__init__.py\n"
    "${usr}/${PYTHONDIR}/velandrix/_library.py\n")
if(CLI)
    list(APPEND expected "${usr}/${BINDIR}/velandrix\n"
         "${usr}/share/velandrix/examples/onvif.toml\n"
         "${usr}/lib/systemd/system/velandrix-onvif.service\n")
endif()
if(TOOL_FILES)
    list(APPEND expected "${usr}/share/man/man1/velandrix.1\n"
         "${usr}/share/man/man1/velandrix-send.1\n"
         "${usr}/share/bash-completion/completions/velandrix\n")
endif()
foreach(entry IN LISTS expected)
    string(FIND "${listing}" " ${entry}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the package lacks ${entry}in:\n${listing}")
    endif()
endforeach()

run("${DPKG_DEB}" --extract "${packages}" "${WORK_DIR}/root")
file(STRINGS "${WORK_DIR}/root/usr/${LIBDIR}/pkgconfig/velandrix.pc" pc_prefix REGEX "^prefix=")
if(NOT pc_prefix STREQUAL "prefix=/usr")
    message(FATAL_ERROR "the packaged velandrix.pc says ${pc_prefix}")
endif()
