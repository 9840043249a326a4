# Part of installed_tree.cmake, with the tool installed: a manual page per subcommand that the
# tool's help lists, the bash completion, and the bridge's sample configuration, systemd unit and
# system user.
set(tool "${prefix}/${BINDIR}/velandrix")

# The subcommands as `velandrix --help` lists them.
run("${tool}" --help)
string(FIND "${OUTPUT}" "\nSubcommands:\n" start)
string(SUBSTRING "${OUTPUT}" ${start} -1 listing)
string(FIND "${listing}" "\n\n" end)
string(SUBSTRING "${listing}" 0 ${end} listing)
string(REGEX MATCHALL "\n  [a-z]+" subcommands "${listing}")
list(TRANSFORM subcommands REPLACE "^\n  " "")
list(LENGTH subcommands count)
if(count LESS 10)
    message(FATAL_ERROR "velandrix --help lists the subcommands ${subcommands}")
endif()

# Each page renders without a warning; velandrix(1) names every other one, and each of those has
# its synopsis, options and examples.
if(NOT MAN)
    message(FATAL_ERROR "man not found (man-db: scripts/install-dependencies installs it)")
endif()
set(man1 "${prefix}/${MANDIR}/man1")
set(ENV{MANWIDTH} 100)
function(render page)
    execute_process(COMMAND "${MAN}" --warnings -l "${page}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE text ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "" OR text STREQUAL "")
        message(FATAL_ERROR "man -l ${page} failed (${status}):\n${errors}")
    endif()
    set(TEXT "${text}" PARENT_SCOPE)
endfunction()
render("${man1}/velandrix.1")
set(top "${TEXT}")
foreach(subcommand IN LISTS subcommands)
    if(NOT top MATCHES "velandrix-${subcommand}\\(1\\)")
        message(FATAL_ERROR "velandrix(1) does not name velandrix-${subcommand}(1):\n${top}")
    endif()
    render("${man1}/velandrix-${subcommand}.1")
    # man pads the words of a line to the margin.
    foreach(part IN ITEMS "\nNAME\n +velandrix-${subcommand} +- " "\nSYNOPSIS\n +velandrix +${subcommand}"
            "\nOPTIONS\n +-h, +--help\n" "\nEXAMPLES\n +velandrix " "\nSEE ALSO\n")
        if(NOT TEXT MATCHES "${part}")
            message(FATAL_ERROR "velandrix-${subcommand}(1) lacks \"${part}\":\n${TEXT}")
        endif()
    endforeach()
endforeach()

# The bash completion, sourced as bash-completion does, with the installed tool on PATH: the
# words it offers for the last of WORDS.
set(completion "${prefix}/${COMPLETIONDIR}/velandrix")
function(expect_completion expected)
    list(JOIN ARGN " " words)
    execute_process(
        COMMAND "${BASH}" -c "PATH='${prefix}/${BINDIR}':\$PATH; source '${completion}'
            COMP_WORDS=(${words}); COMP_CWORD=\$((\${#COMP_WORDS[@]} - 1)); _velandrix
            echo \"\${COMPREPLY[*]}\""
        RESULT_VARIABLE status OUTPUT_VARIABLE offered ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "" OR NOT offered STREQUAL "${expected}\n")
        message(FATAL_ERROR "completing ${words} offered \"${offered}\" (${status}), not "
                            "\"${expected}\"\n${errors}")
    endif()
endfunction()
list(JOIN subcommands " " all)
expect_completion("${all} -h --help --version" velandrix "''")
foreach(subcommand IN LISTS subcommands)
    expect_completion("--help" velandrix ${subcommand} --hel)
endforeach()
expect_completion("--parity" velandrix send -a 2 --pari)
expect_completion("none even odd" velandrix monitor --parity "''")
expect_completion("SONY_VISCA" velandrix command -a 3 --format hex SONY_V)
expect_completion("PANLEFT PANRIGHT PANTILTSTOP PANTILTHOME" velandrix send SONY_VISCA -a 2 PAN)
expect_completion("${prefix}/${DATADIR}/velandrix/examples/onvif.toml"
                  velandrix onvif --config "${prefix}/${DATADIR}/velandrix/examples/onvif.t")

# The sample configuration is one the bridge accepts: with its lines and addresses made local, it
# fails only at the serial line that is not there (exit 1, not the 2 of a configuration error).
file(READ "${prefix}/${DATADIR}/velandrix/examples/onvif.toml" sample)
set(bridge "${WORK_DIR}/bridge")
file(MAKE_DIRECTORY "${bridge}")
file(WRITE "${bridge}/lobby.password" "not a real password\n")
string(REPLACE "\"0.0.0.0\"" "\"127.0.0.1\"" sample "${sample}")
string(REGEX REPLACE "\nport = [0-9]+" "\nport = 0" sample "${sample}")
string(REGEX REPLACE "\nonvif_port = [0-9]+" "\nonvif_port = 0" sample "${sample}")
string(REPLACE "/dev/ttyUSB0" "${bridge}/no-such-line" sample "${sample}")
string(REGEX REPLACE "/(etc|var/lib)/velandrix" "${bridge}" sample "${sample}")
string(REGEX REPLACE "udp = \"[^\"]*\"" "udp = \"127.0.0.1:9\"" sample "${sample}")
file(WRITE "${bridge}/onvif.toml" "${sample}")
set(ENV{STAGE_PASSWORD} "not a real password either")
execute_process(COMMAND "${tool}" onvif --config "${bridge}/onvif.toml" --no-discovery
                TIMEOUT 30 RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "cannot open ${bridge}/no-such-line")
    message(FATAL_ERROR "the sample configuration gave ${status}:\n${errors}\n${sample}")
endif()

# The systemd unit runs the installed tool, takes no secret, and is not enabled; its user is
# declared for systemd-sysusers.
set(unit "${prefix}/${UNITDIR}/velandrix-onvif.service")
file(READ "${unit}" text)
if(NOT text MATCHES "\nExecStart=${tool} onvif --config /etc/velandrix/onvif.toml\n" OR
   text MATCHES "\nEnvironment=" OR NOT text MATCHES "\nUser=velandrix\n")
    message(FATAL_ERROR "${unit}:\n${text}")
endif()
if(EXISTS "${prefix}/etc")
    message(FATAL_ERROR "the install enabled something under ${prefix}/etc")
endif()
file(STRINGS "${prefix}/${SYSUSERSDIR}/velandrix.conf" users REGEX "^u velandrix ")
if(NOT users)
    message(FATAL_ERROR "${prefix}/${SYSUSERSDIR}/velandrix.conf declares no user velandrix")
endif()
if(SYSTEMD_ANALYZE)
    set(ENV{MANPATH} "${prefix}/${MANDIR}")
    run("${SYSTEMD_ANALYZE}" verify "${unit}")
    # On systemd's scale of 0 (locked down) to 10 (no sandbox); the unit is at 1.6.
    run("${SYSTEMD_ANALYZE}" security --offline=yes --threshold=20 "${unit}")
endif()
