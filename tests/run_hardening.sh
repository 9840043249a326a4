#!/usr/bin/env bash
# The hardening runs, after the normal build in build/ and its tests:
#   1. the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. the concurrency test built with ThreadSanitizer;
#   3. each libFuzzer target (clang) for a bounded time, from a copy of its seed corpus;
#   4. valgrind memcheck on the unit tests and the corpus replays of the normal build.
# Any report fails the run. The builds go to build/hardening/. VELANDRIX_FUZZ_SECONDS sets the
# time of each fuzzer (default 45).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
fuzz_seconds="${VELANDRIX_FUZZ_SECONDS:-45}"
out="build/hardening"
normal="build"
fuzzers=(definition checksum reply arguments stream soap_request)

if [ ! -x "$normal/tests/velandrix_tests" ]; then
    echo "run_hardening.sh: build and test in $normal/ first (the README's test command)" >&2
    exit 1
fi

step() {
    printf '\n== %s ==\n' "$*"
}

# Options for every sanitized configuration: the benchmarks measure nothing useful there.
common=(-DVELANDRIX_BUILD_BENCHMARKS=OFF)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

step "AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite"
cmake -S . -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DVELANDRIX_SANITIZE=address,undefined \
    "${common[@]}" >/dev/null
cmake --build "$out/asan" -j"$jobs"
ctest --test-dir "$out/asan" -j"$jobs" --output-on-failure

step "ThreadSanitizer: the concurrency test"
cmake -S . -B "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANDRIX_SANITIZE=thread \
    -DVELANDRIX_BUILD_CLI=OFF "${common[@]}" >/dev/null
cmake --build "$out/tsan" -j"$jobs" --target velandrix_tests
"$out/tsan/tests/velandrix_tests" --gtest_filter='Concurrency.*'

step "libFuzzer: each target for ${fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S . -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELANDRIX_FUZZ=ON -DVELANDRIX_SANITIZE=address,undefined -DVELANDRIX_BUILD_TESTS=OFF \
    "${common[@]}" >/dev/null
cmake --build "$out/fuzz" -j"$jobs" --target "${fuzzers[@]/#/velandrix_fuzz_}"

# Runs one fuzzer on a fresh copy of its seeds; a crash leaves its input in artifacts/.
fuzz() {
    local name="$1" work="$out/fuzz/run/$1"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp fuzz/corpus/"$name"/* "$work/corpus/"
    "$out/fuzz/fuzz/velandrix_fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" >"$work/log" 2>&1
}

# Two at a time: each fuzzer has a core of a two-core machine to itself.
failed=()
for ((i = 0; i < ${#fuzzers[@]}; i += 2)); do
    pids=()
    for name in "${fuzzers[@]:i:2}"; do
        fuzz "$name" &
        pids+=("$!")
    done
    for j in "${!pids[@]}"; do
        if ! wait "${pids[j]}"; then
            failed+=("${fuzzers[i + j]}")
        fi
    done
done
printf '%-12s %14s %10s\n' fuzzer executions exec/s
for name in "${fuzzers[@]}"; do
    log="$out/fuzz/run/$name/log"
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    printf '%-12s %14s %10s\n' "$name" "${executions:-?}" "${rate:-?}"
done
for name in "${failed[@]}"; do
    echo "fuzzer $name failed; its input is in $out/fuzz/run/$name/artifacts/:" >&2
    tail -n 40 "$out/fuzz/run/$name/log" >&2
done
if ((${#failed[@]} > 0)); then
    exit 1
fi

step "valgrind memcheck: the unit tests and the corpus replays"
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible)
"${memcheck[@]}" "$normal/tests/velandrix_tests" --gtest_brief=1
"${memcheck[@]}" "$normal/tests/velandrix_exports_test" --gtest_brief=1
"${memcheck[@]}" "$normal/tests/velandrix_c_abi_test"
for name in "${fuzzers[@]}"; do
    "${memcheck[@]}" "$normal/fuzz/velandrix_fuzz_$name" "fuzz/corpus/$name"
done

step "hardening runs passed"
