#!/bin/sh
# Instructions per call by callgrind: each call of bench/call_counts.cpp run with N1 and N2
# calls, (total at N2 - total at N1) / (N2 - N1); then the instructions per byte of loading
# generated texts of 1x to 400x the largest built-in text (only the load export counted).
#
#     bench/instructions.sh build [CALL...]
set -eu
build=${1:?usage: instructions.sh BUILD_DIR [CALL...]}
shift
driver="$build/bench/velandrix_call_counts"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n1=1000
n2=11000

total() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$@" >/dev/null 2>&1
    sed -n 's/^totals: *//p' "$out/cg"
}

calls=${*:-"pelco-d-id pelco-d-name pelco-d-camera pelco-d-hand pelco-d-constructor \
visca-pt-units visca-pt-library visca-pt-hand visca-z-units visca-z-library visca-z-hand \
request request-camera request-hand visca-reply visca-reply-hand dynacolor-reply \
dynacolor-reply-hand"}
for call in $calls; do
    [ "$call" = load ] && continue
    a=$(total "$driver" "$call" $n1)
    b=$(total "$driver" "$call" $n2)
    echo "$call $(( (b - a) / (n2 - n1) ))"
done
case " $calls " in *" load "*|*"pelco-d-id pelco-d-name"*)
    for scale in 1 10 100 400; do
        valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
            --toggle-collect=velandrix_load_text "$driver" load $scale >"$out/bytes" 2>/dev/null
        bytes=$(cut -d' ' -f1 "$out/bytes")
        instructions=$(sed -n 's/^totals: *//p' "$out/cg")
        echo "load ${scale}x $bytes bytes $instructions instructions" \
            "$(awk "BEGIN { printf \"%.1f\", $instructions / $bytes }") per byte"
    done
esac
