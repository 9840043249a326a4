# Warnings are set per target so that third-party code keeps its own flags.
function(velandrix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
