"""Finding libvelandrix.so and declaring its C functions (velandrix.h, velandrix_ext.h) to ctypes.

The library is looked for, in this order:

1. at the path in the environment variable VELANDRIX_LIBRARY, when it is set (and nowhere
   else then, so that a wrong path is reported rather than passed over);
2. beside this package, as libvelandrix.so.1 or libvelandrix.so;
3. in the library folder of the tree that `cmake --install` put this package in, wherever its
   prefix is (PREFIX/lib/python3/dist-packages/velandrix finds PREFIX/lib/libvelandrix.so.1);
4. by the system's dynamic loader under its SONAME, libvelandrix.so.1 (the installed library,
   or one on LD_LIBRARY_PATH).

It is opened once per process, on first use.
"""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import List, Optional

SONAME = "libvelandrix.so.1"
ENVIRONMENT_VARIABLE = "VELANDRIX_LIBRARY"

_handle = ctypes.c_void_p
_text = ctypes.c_char_p
_bytes = ctypes.POINTER(ctypes.c_uint8)
_chars = ctypes.POINTER(ctypes.c_char)
# Byte arguments that the library only reads are declared as texts, so that a bytes object is
# passed as it is, without a copy.
_data = ctypes.c_char_p
_u8 = ctypes.c_uint8
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_f32 = ctypes.c_float
_i32_out = ctypes.POINTER(ctypes.c_int32)
_u32_io = ctypes.POINTER(ctypes.c_uint32)
_u32_out = ctypes.POINTER(ctypes.c_uint32)
_f32_out = ctypes.POINTER(ctypes.c_float)

# Result type and argument types of each export, as velandrix.h and velandrix_ext.h declare them.
_PROTOTYPES = {
    "PTZOpenInterface": (_handle, []),
    "PTZCloseInterface": (None, [_handle]),
    "PTZLoadProtocolRS": (_u8, [_handle, _i32, _text]),
    "PTZLoadProtocolFile": (_u8, [_handle, _i32, _text]),
    "PTZUnloadProtocol": (_u8, [_handle]),
    "PTZGetCommand": (_u8, [_handle, _i32, _i32, _i32, _i32, _bytes, _i32_out]),
    "PTZGetCommandExt": (_u8, [_handle, _text, _i32, _i32, _i32, _bytes, _i32_out]),
    "PTZGetCommandStr": (_u8, [_handle, _i32, _chars]),
    "PTZEnumerateFunction": (_u8, [_handle, _chars, _u32_io]),
    "PTZDegreeToUnit": (None, [_handle, _f32, _f32, _f32, _i32_out, _i32_out, _i32_out]),
    "PTZUnitToDegree": (None, [_handle, _i32, _i32, _i32, _f32_out, _f32_out, _f32_out]),
    "PTZGetAbsPTZCommand": (
        _u8,
        [_handle, _text, _i32, _i32, _u8, _f32, _f32, _f32, _bytes, _i32_out],
    ),
    "PTZGetAbsPTZCommandByUnit": (
        _u8,
        [_handle, _text, _i32, _i32, _u8, _i32, _i32, _i32, _bytes, _i32_out],
    ),
    "PTZGetRequestAbsPTZCommand": (_u8, [_handle, _i32, _bytes, _i32_out]),
    "PTZGetUnitFromBuffer": (_u8, [_handle, _data, _i32, _i32_out, _i32_out, _i32_out]),
    "PTZEnumerateVender": (_u8, [_handle, _chars, _u32_io]),
    "PTZEnumerateProtocol": (_u8, [_handle, _text, _chars, _u32_io]),
    "PTZGetVenderStr": (_u8, [_handle, _i32, _chars]),
    "PTZGetProtocolStr": (_u8, [_handle, _i32, _chars]),
    "PTZGetVenderProtocolStr": (_u8, [_handle, _i32, _chars]),
    "velandrix_load_text": (_u8, [_handle, _i32, _data, _u32]),
    "velandrix_last_load_error": (_u8, [_handle, _u32_out, _chars, _u32_io]),
    "velandrix_functions": (_u8, [_handle, _chars, _u32_io]),
    "velandrix_velocity": (
        _u8,
        [_handle, _i32, _f32, _f32, _f32, _bytes, _i32_out, _i32_out],
    ),
    "velandrix_version": (_text, []),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def candidates() -> List[str]:
    """The paths or names the library is looked for under, in the order they are tried."""
    explicit = os.environ.get(ENVIRONMENT_VARIABLE)
    if explicit:
        return [explicit]
    here = Path(__file__).resolve().parent
    beside = [str(here / name) for name in (SONAME, "libvelandrix.so") if (here / name).exists()]
    installed = _installed_library(here)
    return beside + ([installed] if installed else []) + [SONAME]


def _installed_library(here: Path) -> Optional[str]:
    """The library of the installed tree this package belongs to; None for a package that
    `cmake --install` did not install (the source tree, pip) or a tree without the library."""
    try:
        from ._installed import LIBRARY_DIRECTORY
    except ImportError:
        return None
    path = os.path.normpath(here / LIBRARY_DIRECTORY / SONAME)
    return path if os.path.exists(path) else None


def library() -> ctypes.CDLL:
    """The opened library with its functions declared; OSError when it cannot be found."""
    global _library
    with _lock:
        if _library is None:
            _library = _declare(_open())
        return _library


def _open() -> ctypes.CDLL:
    failures: List[str] = []
    for candidate in candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(str(error))
    raise OSError(
        "cannot load libvelandrix.so (install it, or set %s to its path): %s"
        % (ENVIRONMENT_VARIABLE, "; ".join(failures))
    )


def _declare(cdll: ctypes.CDLL) -> ctypes.CDLL:
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(cdll, name)
        function.restype = result
        function.argtypes = arguments
    return cdll
