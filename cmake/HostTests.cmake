# What the tests of the host interfaces need: python3 for the Python binding, its example and the
# guide's examples; and a library that programs built outside the project can load.
find_package(Python3 COMPONENTS Interpreter)

# A sanitized libvelandrix.so needs its sanitizer's runtime loaded first, which python3 and the
# consumers built against the installed tree do not do.
set(VELANDRIX_FOREIGN_HOSTS_SKIPPED "")
set(VELANDRIX_PYTHON_SKIPPED "")
if(VELANDRIX_SANITIZE OR VELANDRIX_FUZZ)
    set(VELANDRIX_FOREIGN_HOSTS_SKIPPED "the library is built with sanitizers")
    set(VELANDRIX_PYTHON_SKIPPED "${VELANDRIX_FOREIGN_HOSTS_SKIPPED}")
elseif(NOT Python3_Interpreter_FOUND)
    set(VELANDRIX_PYTHON_SKIPPED "python3 not found")
endif()

# What Python programs under test need: the binding from the source tree, the library just built,
# and no __pycache__ folders left in the source tree.
set(VELANDRIX_PYTHON_ENVIRONMENT
    "PYTHONPATH=${PROJECT_SOURCE_DIR}/bindings/python"
    "VELANDRIX_LIBRARY=$<TARGET_FILE:velandrix>"
    "PYTHONDONTWRITEBYTECODE=1")

# A test that cannot run on this machine or in this build is reported as skipped, with the
# reason, rather than left out without a word.
function(velandrix_skipped_test name reason)
    add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" -E echo "skipped: ${reason}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
endfunction()
