#!/bin/sh
# Instructions per call by callgrind: each call of bench/call_counts.cpp made N1 and N2 times,
# counting only inside the function named after the colon (the export or the hand-written
# encoder, inclusive of what it calls), (count at N2 - count at N1) / (N2 - N1); a call without
# a function (the C++ interface, inlined into the driver) counts the whole program, its loop
# included. Then the instructions per byte of loading generated texts of 1x to 400x the largest
# built-in text (only the load export counted).
#
#     bench/instructions.sh BUILD_DIR [CALL[:FUNCTION]...]
set -eu
build=${1:?usage: instructions.sh BUILD_DIR [CALL[:FUNCTION]...]}
shift
driver="$build/bench/velandrix_call_counts"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n1=1000
n2=11000

count() {  # FUNCTION CALL N
    if [ -n "$1" ]; then
        set -- "--toggle-collect=$1" "$2" "$3"
    else
        set -- "--collect-atstart=yes" "$2" "$3"
    fi
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$1" "$driver" "$2" "$3" \
        >/dev/null 2>&1
    sed -n 's/^totals: *//p' "$out/cg"
}

calls=${*:-"pelco-d-id:PTZGetCommand pelco-d-name:PTZGetCommandExt \
pelco-d-names:PTZGetCommandExt pelco-d-camera \
pelco-d-hand:*EncodePelcoD* pelco-d-constructor:*ConstructPelcoDPanLeft* \
visca-pt-units:PTZGetAbsPTZCommandByUnit visca-pt-library:*LibraryViscaPanTilt* \
visca-pt-hand:*EncodeViscaPanTilt* visca-z-units:PTZGetAbsPTZCommandByUnit \
visca-z-library:*LibraryViscaZoom* visca-z-hand:*EncodeViscaZoom* \
request:PTZGetRequestAbsPTZCommand request-camera request-hand:*EncodeViscaInquiry* \
visca-reply:PTZGetUnitFromBuffer visca-reply-hand:*DecodeViscaPanTilt* \
dynacolor-reply:PTZGetUnitFromBuffer dynacolor-reply-hand:*DecodeDynaColor* \
noise:PTZGetUnitFromBuffer noise-memchr:*DecodeDynaColorByMemchr* load"}
for entry in $calls; do
    call=${entry%%:*}
    function=""
    [ "$call" != "$entry" ] && function=${entry#*:}
    [ "$call" = load ] && continue
    a=$(count "$function" "$call" $n1)
    b=$(count "$function" "$call" $n2)
    echo "$call ${function:-whole program} $(( (b - a) / (n2 - n1) ))"
done
case " $calls " in *" load "*)
    for scale in 1 10 100 400; do
        # Symbols bound at start, so that the first load does not count the dynamic linker's
        # lazy binding of the process's first calls.
        LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
            --toggle-collect=velandrix_load_text "$driver" load $scale >"$out/bytes" 2>/dev/null
        bytes=$(cut -d' ' -f1 "$out/bytes")
        instructions=$(sed -n 's/^totals: *//p' "$out/cg")
        echo "load ${scale}x $bytes bytes $instructions instructions" \
            "$(awk "BEGIN { printf \"%.2f\", $instructions / $bytes }") per byte"
    done
esac
