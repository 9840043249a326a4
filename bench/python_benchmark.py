#!/usr/bin/env python3
"""The Python binding against a bare ctypes call of the same export and a plain Pelco-D encoder.

    VELANDRIX_LIBRARY=build/libvelandrix.so.1 PYTHONPATH=bindings/python \\
        python3 bench/python_benchmark.py

Each figure is the median of several timeit runs, in nanoseconds per call. The binding and the
bare call are timed in turn, run after run, and each ratio is the median of the ratios of those
pairs, so that the machine's drift during the run reaches both sides of a pair alike.
"""
from __future__ import annotations

import ctypes
import statistics
import timeit
from typing import Callable, List, Tuple

import velandrix
from velandrix._library import library

REPEATS = 15
NUMBER = 20000


def pelco_d(address: int, command1: int, command2: int, pan: int, tilt: int) -> bytes:
    """Pelco-D written plainly: sync, address, two command bytes, two speeds, the sum byte."""
    check = (address + command1 + command2 + pan + tilt) & 0xFF
    return bytes((0xFF, address, command1, command2, pan, tilt, check))


def ns_per_call(call: Callable[[], object]) -> float:
    return timeit.timeit(call, number=NUMBER) / NUMBER * 1e9


def median_ns(call: Callable[[], object]) -> float:
    return statistics.median(ns_per_call(call) for _ in range(REPEATS))


def paired(first: Callable[[], object], second: Callable[[], object]) -> Tuple[float, float, float]:
    """The medians of both calls and of the ratios first / second, timed in turn."""
    pairs = [(ns_per_call(first), ns_per_call(second)) for _ in range(REPEATS)]
    return (
        statistics.median(a for a, _ in pairs),
        statistics.median(b for _, b in pairs),
        statistics.median(a / b for a, b in pairs),
    )


def main() -> None:
    lib = library()
    camera = velandrix.Interface("PELCO_PELCO-D")
    dynacolor = velandrix.Interface("DYNACOLOR_DYNACOLOR")
    reply = bytes.fromhex("FF00010921032A00010A7B007000 01B2BC3D32".replace(" ", ""))

    # The bare calls: the export with memory made beforehand, and the result bytes read out as the
    # binding reads them.
    handle = lib.PTZOpenInterface()
    lib.PTZLoadProtocolRS(handle, 1, b"PELCO_PELCO-D")
    dyna = lib.PTZOpenInterface()
    lib.PTZLoadProtocolRS(dyna, 1, b"DYNACOLOR_DYNACOLOR")
    buffer = (ctypes.c_uint8 * 1024)()
    length = ctypes.c_int32(0)
    length_ref = ctypes.byref(length)
    view = memoryview(buffer)
    outputs = [ctypes.c_int32(0) for _ in range(3)]
    refs = [ctypes.byref(o) for o in outputs]

    def bare_command() -> bytes:
        lib.PTZGetCommand(handle, 2, 5, 3, 0, buffer, length_ref)
        return view[: length.value].tobytes()

    def bare_command_by_name() -> bytes:
        lib.PTZGetCommandExt(handle, b"PANLEFT", 5, 3, 0, buffer, length_ref)
        return view[: length.value].tobytes()

    def bare_absolute() -> bytes:
        lib.PTZGetAbsPTZCommand(
            dyna, b"SETABSOLUTEPTZ", 0, 0, 0, 180.0, 45.0, 50.0, buffer, length_ref
        )
        return view[: length.value].tobytes()

    def bare_reply() -> Tuple[int, int, int]:
        lib.PTZGetUnitFromBuffer(dyna, reply, len(reply), *refs)
        return outputs[0].value, outputs[1].value, outputs[2].value

    rows: List[Tuple[str, Callable[[], object], Callable[[], object]]] = [
        ("command by identifier", lambda: camera.command(2, 5, 3), bare_command),
        ("command by name", lambda: camera.command("PANLEFT", 5, 3), bare_command_by_name),
        (
            "absolute, degrees",
            lambda: dynacolor.absolute("SETABSOLUTEPTZ", 180.0, 45.0, 50.0),
            bare_absolute,
        ),
        ("reply, 19 bytes", lambda: dynacolor.reply(reply), bare_reply),
    ]
    assert camera.command(2, 5, 3) == bare_command() == pelco_d(5, 0x00, 0x04, 0x24, 0x00)

    encoder = median_ns(lambda: pelco_d(5, 0x00, 0x04, 0x24, 0x00))
    print("pure-Python Pelco-D encoder: %.0f ns" % encoder)
    print("%-24s %10s %10s %8s %12s" % ("call", "binding", "bare", "ratio", "vs encoder"))
    for what, binding, bare in rows:
        through_binding, through_ctypes, ratio = paired(binding, bare)
        print(
            "%-24s %8.0f ns %7.0f ns %7.2fx %11.2fx"
            % (what, through_binding, through_ctypes, ratio, through_binding / encoder)
        )
    lib.PTZCloseInterface(handle)
    lib.PTZCloseInterface(dyna)


if __name__ == "__main__":
    main()
