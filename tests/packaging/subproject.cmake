# The source tree as a subproject: a host project (subproject/) adds it with add_subdirectory and
# is configured with no build type. The host's build type stays empty, ctest lists the host's
# test alone, installing the host installs nothing of the library's project and makes no package
# configuration, and the host links velandrix::velandrix and runs. Configured alone, by contrast,
# the source tree is a Release build unless a type is given, even an empty one.
#
#   cmake -DWORK_DIR=... -DSOURCE_DIR=... -DPROJECT_SOURCE_DIR=... -DGENERATOR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DJOBS=... [-DMULTI_CONFIG=ON] -P subproject.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_helper.cmake")

# The value of `entry` in the CMake cache of `build`; empty when there is no such entry.
function(cached_value build entry variable)
    file(STRINGS "${build}/CMakeCache.txt" line REGEX "^${entry}:[A-Z]+=")
    string(REGEX REPLACE "^[^=]*=" "" value "${line}")
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()

function(expect_build_type build expected what)
    cached_value("${build}" CMAKE_BUILD_TYPE type)
    if(NOT type STREQUAL expected)
        message(FATAL_ERROR "${what}: CMAKE_BUILD_TYPE is \"${type}\", not \"${expected}\"")
    endif()
endfunction()

unset(ENV{CMAKE_BUILD_TYPE})
file(REMOVE_RECURSE "${WORK_DIR}")
set(compilers "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")

set(host "${WORK_DIR}/host")
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/subproject" -B "${host}" -G "${GENERATOR}" ${compilers}
    "-DVELANDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
expect_build_type("${host}" "" "the host")
run("${CMAKE_COMMAND}" --build "${host}" --parallel "${JOBS}")

run("${CMAKE_CTEST_COMMAND}" --test-dir "${host}" -N)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" tests "${OUTPUT}")
list(TRANSFORM tests REPLACE "^Test +#[0-9]+: " "")
if(NOT tests STREQUAL "host")
    message(FATAL_ERROR "the host's ctest lists the tests \"${tests}\", not its own alone")
endif()

run("${CMAKE_COMMAND}" --install "${host}" --prefix "${WORK_DIR}/prefix")
file(GLOB_RECURSE installed "${WORK_DIR}/prefix/*")
if(installed OR EXISTS "${host}/CPackConfig.cmake")
    message(FATAL_ERROR "the host installs ${installed} or has a CPack configuration")
endif()

run("${host}/host")
if(NOT OUTPUT STREQUAL "FF 05 00 04 0C 00 15\n")
    message(FATAL_ERROR "the host printed\n${OUTPUT}")
endif()

# A multi-configuration generator has no CMAKE_BUILD_TYPE.
if(MULTI_CONFIG)
    return()
endif()
set(alone "${WORK_DIR}/alone")
set(nothing_but_the_library -DVELANDRIX_BUILD_TESTS=OFF -DVELANDRIX_BUILD_CLI=OFF
    -DVELANDRIX_BUILD_FUZZERS=OFF -DVELANDRIX_BUILD_BENCHMARKS=OFF -DVELANDRIX_BUILD_EXAMPLES=OFF
    -DVELANDRIX_INSTALL=OFF)
function(expect_build_type_alone expected what)
    file(REMOVE_RECURSE "${alone}")
    run("${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${alone}" -G "${GENERATOR}" ${compilers}
        ${nothing_but_the_library} ${ARGN})
    expect_build_type("${alone}" "${expected}" "the source tree configured alone ${what}")
endfunction()
expect_build_type_alone(Release "with no build type")
expect_build_type_alone("" "with an empty build type" -DCMAKE_BUILD_TYPE=)
set(ENV{CMAKE_BUILD_TYPE} Debug)
expect_build_type_alone(Debug "with CMAKE_BUILD_TYPE=Debug in the environment")
