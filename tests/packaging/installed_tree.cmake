# Installs the build tree into a fresh prefix and checks what a host finds there: the files and
# SONAME links, the velandrix tool, and three small hosts built against the installed tree alone
# (one through find_package, one through pkg-config, one in strict C99 calling every export),
# the Python binding finding the library of its own prefix, and the guides with every page they
# name. With the tool: a manual page per subcommand that man renders, the bash completion, and
# the bridge's sample configuration, systemd unit and system user.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DPROJECT_SOURCE_DIR=... -DVERSION=...
#         -DLIBDIR=... -DINCLUDEDIR=... -DBINDIR=... -DPYTHONDIR=... -DPACKAGEDIR=...
#         -DDOCDIR=... -DMANDIR=... -DDATADIR=... -DUNITDIR=... -DSYSUSERSDIR=...
#         -DCOMPLETIONDIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=... -DREADELF=...
#         -DPKG_CONFIG=... [-DCLI=ON] [-DTOOL_FILES=ON -DMAN=... -DBASH=... -DSYSTEMD_ANALYZE=...]
#         [-DPYTHON=...]
#         -P installed_tree.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_helper.cmake")

function(expect_output what expected)
    if(NOT OUTPUT STREQUAL expected)
        message(FATAL_ERROR "${what} printed\n${OUTPUT}\nnot\n${expected}")
    endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(lib "${prefix}/${LIBDIR}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# The files, the library's name links and its SONAME.
foreach(file IN ITEMS "${INCLUDEDIR}/velandrix.h" "${INCLUDEDIR}/velandrix_ext.h"
        "${INCLUDEDIR}/velandrix.hpp" "${INCLUDEDIR}/velandrix_types.hpp"
        "${LIBDIR}/libvelandrix.so.${VERSION}" "${PACKAGEDIR}/velandrixConfig.cmake"
        "${PACKAGEDIR}/velandrixConfigVersion.cmake" "${PACKAGEDIR}/velandrixTargets.cmake"
        "${LIBDIR}/pkgconfig/velandrix.pc" "${PYTHONDIR}/velandrix/__init__.py")
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(soname "libvelandrix.so.${major}")
file(READ_SYMLINK "${lib}/libvelandrix.so" link)
file(READ_SYMLINK "${lib}/${soname}" soname_link)
if(NOT link STREQUAL soname OR NOT soname_link STREQUAL "libvelandrix.so.${VERSION}")
    message(FATAL_ERROR "links libvelandrix.so -> ${link}, ${soname} -> ${soname_link}")
endif()
run("${READELF}" -d "${lib}/libvelandrix.so.${VERSION}")
string(REPLACE "." "\\." soname_pattern "${soname}")
if(NOT OUTPUT MATCHES "Library soname: \\[${soname_pattern}\\]")
    message(FATAL_ERROR "libvelandrix.so.${VERSION} has no SONAME ${soname}:\n${OUTPUT}")
endif()

if(CLI)
    run("${prefix}/${BINDIR}/velandrix" command Pelco_Pelco-D PANLEFT -a 5 -p 1)
    expect_output("the installed velandrix tool" "FF 05 00 04 0C 00 15\n")
endif()

# 1. find_package(velandrix CONFIG) and the C++ wrapper.
set(consumer "${WORK_DIR}/find_package")
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/find_package_consumer" -B "${consumer}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DEXPECTED_PACKAGE_DIR=${prefix}/${PACKAGEDIR}" "-DEXPECTED_VERSION=${VERSION}")
run("${CMAKE_COMMAND}" --build "${consumer}")
run("${consumer}/consumer")
expect_output("the find_package host" "81 01 04 07 22 FF\n")

# 2. pkg-config, searching the installed tree only, with the README's example.
set(ENV{PKG_CONFIG_LIBDIR} "${lib}/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
run("${PKG_CONFIG}" --modversion velandrix)
expect_output("pkg-config --modversion" "${VERSION}\n")
run("${PKG_CONFIG}" --variable=prefix velandrix)
expect_output("pkg-config --variable=prefix" "${prefix}\n")
run("${PKG_CONFIG}" --cflags velandrix)
separate_arguments(cflags UNIX_COMMAND "${OUTPUT}")
run("${PKG_CONFIG}" --libs velandrix)
separate_arguments(libs UNIX_COMMAND "${OUTPUT}")
run("${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -pedantic ${cflags}
    "${PROJECT_SOURCE_DIR}/examples/readme_example.c" ${libs} "-Wl,-rpath,${lib}"
    -o "${WORK_DIR}/readme_example")
run("${WORK_DIR}/readme_example")
expect_output("the pkg-config host" "8,PANTILT,MOVE,ZOOM,ZOOMSPEED,FOCUS,IRIS,PRESET,OSD\n")

# 3. Strict C99 against the installed headers, every export once.
run("${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -pedantic "-I${prefix}/${INCLUDEDIR}"
    "${SOURCE_DIR}/every_export.c" "-L${lib}" -lvelandrix "-Wl,-rpath,${lib}"
    -o "${WORK_DIR}/every_export")
run("${WORK_DIR}/every_export" "${PROJECT_SOURCE_DIR}/definitions/PELCO_PELCO-D.txt")
expect_output("the C host" "all twenty-four exports answered\n")

# The installed Python binding finds the library of its own prefix, which the dynamic loader
# does not search.
if(PYTHON)
    unset(ENV{VELANDRIX_LIBRARY})
    unset(ENV{LD_LIBRARY_PATH})
    set(ENV{PYTHONPATH} "${prefix}/${PYTHONDIR}")
    set(ENV{PYTHONDONTWRITEBYTECODE} 1)
    set(program "import velandrix, velandrix._library
print(velandrix._library.library()._name)
print(velandrix.Interface('Pelco_Pelco-D').command('PANLEFT', 5, 1).hex())")
    run("${PYTHON}" -c "${program}")
    expect_output("the installed Python binding" "${lib}/${soname}\nff0500040c0015\n")
endif()

# Every page that an installed guide links or names (`docs/onvif.md`, `bench/README.md`) is
# installed beside it.
set(docs "${prefix}/${DOCDIR}")
file(GLOB guides "${docs}/*.md" "${docs}/*/*.md")
foreach(guide IN LISTS guides)
    file(READ "${guide}" text)
    # A bracket in a list item would join it with the next: the links lose theirs first.
    string(REPLACE "](" "\nlink " text "${text}")
    string(REGEX MATCHALL "\nlink [^)#:]+|`[A-Za-z0-9_./-]+\\.md`" references "${text}")
    foreach(reference IN LISTS references)
        string(REGEX REPLACE "^\nlink |^`(docs/)?|`$" "" page "${reference}")
        if(NOT EXISTS "${docs}/${page}")
            message(FATAL_ERROR "${guide} names ${reference}, which is not installed")
        endif()
    endforeach()
endforeach()
if(NOT EXISTS "${docs}/cli.md" OR NOT EXISTS "${docs}/README.md")
    message(FATAL_ERROR "the guides are not installed in ${docs}")
endif()

if(TOOL_FILES)
    include("${CMAKE_CURRENT_LIST_DIR}/installed_tool_files.cmake")
endif()
