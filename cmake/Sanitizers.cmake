# Sanitizer and fuzzing builds. The flags are set on each of the project's own targets, never
# globally, so that imported libraries (GoogleTest, CLI11, Google Benchmark) keep theirs.
#
#   VELANDRIX_SANITIZE=address,undefined   AddressSanitizer and UndefinedBehaviorSanitizer; any
#                                          report ends the program with an error
#   VELANDRIX_SANITIZE=thread              ThreadSanitizer
#   VELANDRIX_FUZZ=ON                      the fuzz targets as libFuzzer programs (clang only);
#                                          otherwise they replay the files they are given
set(VELANDRIX_SANITIZE "" CACHE STRING
    "Sanitizers for every target of the project: empty, address,undefined or thread")
option(VELANDRIX_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)

if(VELANDRIX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELANDRIX_FUZZ needs clang: configure with CXX=clang++ CC=clang")
endif()
if(VELANDRIX_SANITIZE MATCHES "thread" AND VELANDRIX_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()

# The fuzz programs mark their own targets with a role: "target" for a program, which links the
# libFuzzer driver, and "harness" for the code that drives the library and checks its answers.
# Neither is instrumented for coverage, so that the fuzzer is guided by the library's code alone.
define_property(TARGET PROPERTY VELANDRIX_FUZZ_ROLE
    BRIEF_DOCS "target or harness: how a fuzzing build treats the target"
    FULL_DOCS "Set by fuzz/CMakeLists.txt; every other target is instrumented for coverage.")

function(velandrix_sanitize_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        return()
    endif()
    if(VELANDRIX_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${VELANDRIX_SANITIZE}
                               -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
        target_link_options(${target} PRIVATE -fsanitize=${VELANDRIX_SANITIZE})
    endif()
    if(VELANDRIX_FUZZ)
        # The library's internal assertions are checked while fuzzing, whatever the build type.
        target_compile_options(${target} PRIVATE -UNDEBUG)
        get_target_property(role ${target} VELANDRIX_FUZZ_ROLE)
        if(role STREQUAL "target")
            target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        elseif(NOT role STREQUAL "harness")
            target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    endif()
endfunction()

# Every target defined in `directory` and below it.
function(velandrix_sanitize_directory directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        velandrix_sanitize_target(${target})
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        velandrix_sanitize_directory("${subdirectory}")
    endforeach()
endfunction()

# Runs once the whole project is read, when every target exists.
if(VELANDRIX_SANITIZE OR VELANDRIX_FUZZ)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL velandrix_sanitize_directory
                   "${PROJECT_SOURCE_DIR}")
endif()
