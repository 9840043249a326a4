r"""The bytes that make a PTZ camera do something, from Python.

A thin binding of libvelandrix.so (through ctypes, standard library only). An Interface holds
one protocol definition, built in, from a file or from a text in memory, and builds the commands
of that protocol:

    >>> import velandrix
    >>> with velandrix.Interface("Pelco_Pelco-D") as camera:
    ...     camera.command("PANLEFT", address=5, parameter=1).hex(" ").upper()
    'FF 05 00 04 0C 00 15'

A definition that does not load raises DefinitionError, with the line at fault and the reason;
a file that cannot be read raises the OSError that Python's open() would (FileNotFoundError,
IsADirectoryError, PermissionError, ...):

    >>> velandrix.Interface.from_text("[PANTILT]\nPANLEFT; 1; 0; 0x01\nPANRIGHT\n")
    Traceback (most recent call last):
        ...
    velandrix.DefinitionError: <text>:3: the line is neither a section header nor holds ";"

Where the library answers "not done" (no such function, no line for that parameter, no such
template, no frame in a reply) a method returns None. The library never touches a camera:
sending the bytes is the caller's business. See velandrix._library for how libvelandrix.so is
found.

Types are strict, as the library's are narrow: a function is named by a str ("PANLEFT") and
identified by an int (2); `command("2")` asks for a function named "2". Every number the library
takes as a 32-bit integer must be an int (not a bool, not a float) in its range, or it raises
TypeError or OverflowError rather than being converted or cut; degrees and percentages are ints
or floats. A name or path holding a NUL byte raises ValueError.

Texts go to the library as UTF-8 and come back the same way; definition names, function names
and attribute names compare byte for byte, built-in definition names ignore ASCII letter case.
An Interface must not be used by two threads at once; separate Interfaces share nothing.
"""

from __future__ import annotations

import ctypes
import errno
import numbers
import os
import re
import struct
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple, Union

from ._library import library

__all__ = [
    "DefinitionError",
    "Degrees",
    "Function",
    "Interface",
    "Position",
    "Units",
    "version",
]

Name = Union[str, bytes]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
BytesLike = Union[bytes, bytearray, memoryview]


class Units(NamedTuple):
    """Pan, tilt and zoom in device units."""

    pan: int
    tilt: int
    zoom: int


class Degrees(NamedTuple):
    """Pan and tilt in degrees from the low end of the device's range, zoom in percent."""

    pan: float
    tilt: float
    zoom: float


class Position(NamedTuple):
    """The units a position reply held; None for an axis without a frame in it."""

    pan: Optional[int]
    tilt: Optional[int]
    zoom: Optional[int]


class Function(NamedTuple):
    """One function of the loaded definition, as `velandrix functions` lists it.

    `name` is a name of its command sections; `identifier` its first function identifier
    (2..40), None for a name outside the fixed set; `group` the first section it stands in;
    `parameters` the first parameters of its lines, ascending."""

    name: str
    identifier: Optional[int]
    group: str
    parameters: Tuple[int, ...]


class DefinitionError(ValueError):
    """A definition that does not load.

    `line` is the line at fault, counted from 1, or 0 when no line is (a name that is not
    built in); `reason` says what is wrong; `source` is what was loaded: the built-in name, the
    file's path, or "<text>"."""

    def __init__(self, source: str, line: int, reason: str) -> None:
        super().__init__(source, line, reason)
        self.source = source
        self.line = line
        self.reason = reason

    def __str__(self) -> str:
        where = "%s:%d" % (self.source, self.line) if self.line else self.source
        return "%s: %s" % (where, self.reason)


def version() -> str:
    """The version of the library, "1.0.0"."""
    return _decoded(library().velandrix_version())


# Room for the longest command of any kind (a text command of a 1023-character line and its NUL)
# and the first room for the texts the library writes: names (at most 20 bytes) and lists.
_COMMAND_ROOM = 1024
_FIRST_TEXT_ROOM = 256
_INT32 = (-(2**31), 2**31 - 1)
_UINT32_MAX = 2**32 - 1
# What reply() leaves in the units before the library writes the axes it finds, as their bytes.
_UNWRITTEN_UNITS = struct.pack("=3i", *(_INT32[0],) * 3)
_TEXT_SOURCE = "<text>"
# An item of the list text of velandrix_functions: "NAME;IDENTIFIER;GROUP;PARAMETERS". Names and
# groups may hold commas and groups semicolons, so a group ends at the first semicolon after
# which only parameters stand before a comma or the end.
_FUNCTION_ITEM = re.compile(r"([^;]*);([0-9]+);(.*?);([-0-9 ]*)(?:,|\Z)", re.DOTALL)


# The room of velandrix_velocity's frames (VELANDRIX_MOTION_FRAMES, VELANDRIX_MOTION_BYTES).
_MOTION_FRAMES = 2
_MOTION_BYTES = 2040


def _int32(value: Any, what: str) -> int:
    """The value as a 32-bit integer for the library; refused rather than wrapped around."""
    # A plain int, the common case, skips the slower test against the abstract Integral.
    if type(value) is int and _INT32[0] <= value <= _INT32[1]:
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    number = int(value)
    if not _INT32[0] <= number <= _INT32[1]:
        raise OverflowError("%s %d does not fit in 32 bits" % (what, number))
    return number


def _real(value: Any, what: str) -> float:
    if type(value) is float:
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be an int or a float, not %s" % (what, type(value).__name__))
    return float(value)


def _without_nul(encoded: bytes, what: str) -> bytes:
    if b"\0" in encoded:
        raise ValueError("%s: embedded null byte" % what)
    return encoded


def _utf8(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


# The names given as str, encoded and checked once; emptied when it grows past its room, so that a
# host naming ever new functions cannot make it grow without end.
_ENCODED_NAMES: Dict[str, bytes] = {}
_ENCODED_NAMES_ROOM = 1024


def _name(value: Any, what: str) -> bytes:
    """A name for the library: a str (as UTF-8) or bytes."""
    if type(value) is str:
        encoded = _ENCODED_NAMES.get(value)
        if encoded is None:
            encoded = _without_nul(_utf8(value), what)
            if len(_ENCODED_NAMES) >= _ENCODED_NAMES_ROOM:
                _ENCODED_NAMES.clear()
            _ENCODED_NAMES[value] = encoded
        return encoded
    if isinstance(value, str):
        value = _utf8(value)
    elif not isinstance(value, bytes):
        raise TypeError("%s must be a str, not %s" % (what, type(value).__name__))
    return _without_nul(value, what)


def _bytes_like(data: Any) -> bytes:
    """Bytes as they are, any other bytes-like object copied once; TypeError for anything else."""
    return data if type(data) is bytes or isinstance(data, bytes) else memoryview(data).tobytes()


def _decoded(raw: bytes) -> str:
    return raw.decode("utf-8", "surrogateescape")


def _errno_of(reason: str) -> Optional[int]:
    """The error number whose message the library gave as the reason a file was not read (the
    library takes it from strerror, in this process, as os.strerror does)."""
    return next((code for code in sorted(errno.errorcode) if os.strerror(code) == reason), None)


def _functions(text: str) -> List[Function]:
    """The items of a function list text ("2,PANLEFT;2;PANTILT;1 2 3,ZOOMSPEED;0;ZOOM;0")."""
    if "," not in text:
        return []
    return [
        Function(name, int(identifier) or None, group, tuple(map(int, parameters.split())))
        for name, identifier, group, parameters in _FUNCTION_ITEM.findall(
            text, text.index(",") + 1
        )
    ]


class Interface:
    """One interface handle of the library: a loaded definition and the commands built from it.

    Interface() opens a handle with nothing loaded; Interface("Sony_Visca") loads a built-in
    definition, Interface(file="my_camera.txt") a definition file and Interface(text=...) (or
    Interface.from_text(...)) a definition held in memory, raising as load, load_file and
    load_text do. device_address is the camera address of absolute commands and position
    requests (relative commands take theirs with each call).

    Use it as a context manager, or call close(); a closed Interface raises ValueError.
    """

    def __init__(
        self,
        definition: Optional[Name] = None,
        *,
        file: Optional[PathLike] = None,
        text: Union[str, BytesLike, None] = None,
        device_address: int = 1,
    ) -> None:
        if sum(source is not None for source in (definition, file, text)) > 1:
            raise ValueError("give one of a built-in definition, a file and a text")
        self._lib = library()
        self._handle: Optional[int] = self._lib.PTZOpenInterface()
        if not self._handle:
            raise MemoryError("the library could not open an interface handle")
        # The memory the library writes into, made once and reused by every call.
        self._command = (ctypes.c_uint8 * _COMMAND_ROOM)()
        self._command_length = ctypes.c_int32(0)
        self._command_length_ref = ctypes.byref(self._command_length)
        self._command_view = memoryview(self._command)
        self._text = ctypes.create_string_buffer(_FIRST_TEXT_ROOM)
        self._text_length = ctypes.c_uint32(0)
        # The three units the library writes, in one array, seen as ints and as bytes: set and
        # read in one step each, without a ctypes call per axis.
        self._units = (ctypes.c_int32 * len(Units._fields))()
        self._unit_bytes = memoryview(self._units).cast("B")
        self._unit_values = self._unit_bytes.cast("i")
        self._unit_refs = tuple(
            ctypes.byref(
                ctypes.c_int32.from_buffer(self._units, axis * ctypes.sizeof(ctypes.c_int32))
            )
            for axis in range(len(Units._fields))
        )
        self._degrees = tuple(ctypes.c_float(0.0) for _ in Degrees._fields)
        try:
            if definition is not None:
                self.load(definition, device_address)
            elif file is not None:
                self.load_file(file, device_address)
            elif text is not None:
                self.load_text(text, device_address)
        except BaseException:
            self.close()
            raise

    @classmethod
    def from_text(cls, text: Union[str, BytesLike], device_address: int = 1) -> Interface:
        """An Interface with the definition `text` loaded (see load_text)."""
        return cls(text=text, device_address=device_address)

    def __enter__(self) -> Interface:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None):
            self.close()

    def close(self) -> None:
        """Destroys the handle and everything it holds; closing twice does nothing."""
        if self._handle:
            self._lib.PTZCloseInterface(self._handle)
            self._handle = None

    @property
    def closed(self) -> bool:
        return not self._handle

    def _open_handle(self) -> int:
        handle = self._handle
        if not handle:
            raise ValueError("the Interface is closed")
        return handle

    # Loading -------------------------------------------------------------------------------
    #
    # Each load drops whatever was loaded before, also when it fails. A definition refused at a
    # line leaves the lines before it loaded, answering lookups, with no attributes read.

    def load(self, name: Name, device_address: int = 1) -> None:
        """Loads the built-in definition `name` (ASCII case ignored: "pelco_pelco-d").

        A name that is not built in raises DefinitionError with line 0."""
        encoded = _name(name, "name")
        address = _int32(device_address, "device_address")
        if not self._lib.PTZLoadProtocolRS(self._open_handle(), address, encoded):
            raise self._definition_error(_decoded(encoded))

    def load_file(self, path: PathLike, device_address: int = 1) -> None:
        """Loads the definition file at `path` (str, bytes or os.PathLike).

        A file that cannot be read raises the OSError of its reason, with errno and filename
        (FileNotFoundError, IsADirectoryError, PermissionError, ...); one that does not load
        raises DefinitionError."""
        encoded = _without_nul(os.fsencode(path), "path")
        address = _int32(device_address, "device_address")
        if not encoded:
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), os.fspath(path))
        if not self._lib.PTZLoadProtocolFile(self._open_handle(), address, encoded):
            error = self._definition_error(os.fsdecode(encoded))
            code = _errno_of(error.reason) if error.line == 0 else None
            if code is None:
                raise error
            raise OSError(code, error.reason, os.fspath(path))

    def load_text(self, text: Union[str, BytesLike], device_address: int = 1) -> None:
        """Loads a definition held in memory: a str (read as UTF-8) or a bytes-like object, in
        the format of a definition file. One that does not load raises DefinitionError, whose
        source is "<text>"."""
        data = _utf8(text) if isinstance(text, str) else _bytes_like(text)
        address = _int32(device_address, "device_address")
        if len(data) > _UINT32_MAX:
            raise OverflowError("a definition text of %d bytes is too long" % len(data))
        if not self._lib.velandrix_load_text(self._open_handle(), address, data, len(data)):
            raise self._definition_error(_TEXT_SOURCE)

    def unload(self) -> None:
        """Drops the loaded definition."""
        self._lib.PTZUnloadProtocol(self._open_handle())

    def _definition_error(self, source: str) -> DefinitionError:
        """Why the last load failed, as the library says."""
        line = ctypes.c_uint32(0)
        reason = self._read_text(
            self._lib.velandrix_last_load_error, self._open_handle(), ctypes.byref(line)
        )
        return DefinitionError(source, line.value, reason or "the library gives no reason")

    # Functions and relative commands -------------------------------------------------------

    def command(
        self, function: Union[str, int], address: int = 1, parameter: int = 0
    ) -> Optional[bytes]:
        """The command of `function` for camera `address`, as bytes; None when there is none.

        `function` is a name that the definition gives a function, a str ("PANLEFT",
        "ZOOMSPEED"; bytes are taken as they are), or a function identifier, an int (2 for
        PANLEFT ... 40, see function_name). `parameter` selects the definition line: a speed, a
        preset number, 1 or 0 for on or off. For a definition of text commands the bytes are
        the text, without a terminator."""
        handle = self._open_handle()
        address = _int32(address, "address")
        parameter = _int32(parameter, "parameter")
        if isinstance(function, (str, bytes)):
            built = self._lib.PTZGetCommandExt(
                handle,
                _name(function, "function"),
                address,
                parameter,
                0,
                self._command,
                self._command_length_ref,
            )
        else:
            built = self._lib.PTZGetCommand(
                handle,
                _int32(function, "function"),
                address,
                parameter,
                0,
                self._command,
                self._command_length_ref,
            )
        return self._command_view[: self._command_length.value].tobytes() if built else None

    def velocity(
        self, pan: float, tilt: float, zoom: float = 0.0, address: int = 1
    ) -> Optional[List[bytes]]:
        """The frames that start the motion of a velocity for camera `address`, to be sent in
        order; None when the definition builds none or a component lies outside -1..1.

        Pan 1 is right at full speed, tilt 1 up, zoom 1 in; 0 holds an axis still. The pan-tilt
        frame comes first, then the zoom frame; a velocity of 0 on every axis gives the stops.
        Each speed is in proportion to its component (the turbo speed only at 1), from the
        definition's variable-speed lines or else its nearest fixed speed."""
        room = (ctypes.c_uint8 * _MOTION_BYTES)()
        lengths = (ctypes.c_int32 * _MOTION_FRAMES)()
        count = ctypes.c_int32(0)
        if not self._lib.velandrix_velocity(
            self._open_handle(),
            _int32(address, "address"),
            _real(pan, "pan"),
            _real(tilt, "tilt"),
            _real(zoom, "zoom"),
            room,
            lengths,
            ctypes.byref(count),
        ):
            return None
        frames = []
        at = 0
        for length in lengths[: count.value]:
            frames.append(bytes(room[at : at + length]))
            at += length
        return frames

    def function_name(self, function_id: int) -> Optional[str]:
        """The name of a function identifier (2..40), or None for any other number."""
        return self._indexed(self._lib.PTZGetCommandStr, function_id)

    def functions(self) -> List[Function]:
        """The functions of the loaded definition, in the order their names first stand in it;
        [] when nothing is loaded."""
        text = self._read_text(self._lib.velandrix_functions, self._open_handle())
        return _functions(text or "")

    def groups(self) -> List[str]:
        """The function groups that the loaded definition declares (its PANEL attribute)."""
        return self._list(self._lib.PTZEnumerateFunction, self._open_handle())

    # Absolute positions --------------------------------------------------------------------

    def degrees_to_units(self, pan: float, tilt: float, zoom: float) -> Units:
        """Degrees and a zoom percentage as device units, by the loaded definition's ranges."""
        target = [_real(value, axis) for value, axis in zip((pan, tilt, zoom), Degrees._fields)]
        self._lib.PTZDegreeToUnit(self._open_handle(), *target, *self._unit_refs)
        return Units(*self._unit_values)

    def units_to_degrees(self, pan: int, tilt: int, zoom: int) -> Degrees:
        """Device units as degrees and a zoom percentage."""
        units = [_int32(value, axis) for value, axis in zip((pan, tilt, zoom), Units._fields)]
        pointers = map(ctypes.byref, self._degrees)
        self._lib.PTZUnitToDegree(self._open_handle(), *units, *pointers)
        return Degrees(*(output.value for output in self._degrees))

    def absolute(
        self,
        name: Name,
        pan: float,
        tilt: float,
        zoom: float,
        *,
        units: bool = False,
        parameter: int = 0,
        zoom_table: bool = True,
        counter_clockwise: bool = False,
    ) -> Optional[bytes]:
        """The absolute-position command `name` ("SETABSOLUTEPTZ") for a target; None when the
        definition has no such template.

        The target is in degrees and percent (ints or floats), or in device units (ints) with
        units=True. `parameter` selects the template line; zoom_table=False sends 0x00 for the
        zoom bytes; counter_clockwise=True sets the definition's PANCOUNTERCLOCK mask."""
        handle = self._open_handle()
        template = _name(name, "name")
        parameter = _int32(parameter, "parameter")
        zoom_mode = 0 if zoom_table else 1
        clockwise = 1 if counter_clockwise else 0
        if units:
            build = self._lib.PTZGetAbsPTZCommandByUnit
            pan, tilt, zoom = _int32(pan, "pan"), _int32(tilt, "tilt"), _int32(zoom, "zoom")
        else:
            build = self._lib.PTZGetAbsPTZCommand
            pan, tilt, zoom = _real(pan, "pan"), _real(tilt, "tilt"), _real(zoom, "zoom")
        if not build(
            handle,
            template,
            parameter,
            zoom_mode,
            clockwise,
            pan,
            tilt,
            zoom,
            self._command,
            self._command_length_ref,
        ):
            return None
        return self._command_view[: self._command_length.value].tobytes()

    def request(self, parameter: int = 0) -> Optional[bytes]:
        """The position request (the REQUESTABSOLUTEPTZ line), or None without one."""
        parameter = _int32(parameter, "parameter")
        return self._built(self._lib.PTZGetRequestAbsPTZCommand, self._open_handle(), parameter)

    def reply(self, data: BytesLike) -> Optional[Position]:
        """Decodes position reply frames in the received bytes `data` (any bytes-like object).

        A Position of device units, None for each axis without a frame in the data; None when
        no frame is found (no data at all included)."""
        handle = self._open_handle()
        data = _bytes_like(data)
        count = _int32(len(data), "the number of bytes")
        # The library writes only the axes whose frame it found. Pan and tilt are 16-bit values,
        # so the lowest 32-bit value left in them tells an axis not written. A zoom unit may be
        # any 32-bit value: only when it still holds that value does a second call, started from
        # the highest, tell whether it was written.
        lowest, highest = _INT32
        units = self._unit_values
        self._unit_bytes[:] = _UNWRITTEN_UNITS
        if not self._lib.PTZGetUnitFromBuffer(handle, data, count, *self._unit_refs):
            return None
        pan, tilt, zoom = units
        if zoom == lowest:
            units[2] = highest
            self._lib.PTZGetUnitFromBuffer(handle, data, count, *self._unit_refs)
            zoom = None if units[2] == highest else lowest
        if pan == lowest:
            pan = None
        if tilt == lowest:
            tilt = None
        if pan is None and tilt is None and zoom is None:
            return None
        return Position(pan, tilt, zoom)

    # The catalogue -------------------------------------------------------------------------

    def vendors(self) -> List[str]:
        """The vendors of the catalogue, in catalogue order."""
        return self._list(self._lib.PTZEnumerateVender, self._open_handle())

    def protocols(self, vendor: Name) -> List[str]:
        """The protocols of the first vendor whose name begins with `vendor` (case matters)."""
        return self._list(
            self._lib.PTZEnumerateProtocol, self._open_handle(), _name(vendor, "vendor")
        )

    def vendor_name(self, index: int) -> Optional[str]:
        """The vendor of catalogue index `index` (4..29), or None."""
        return self._indexed(self._lib.PTZGetVenderStr, index)

    def protocol_name(self, index: int) -> Optional[str]:
        """The protocol of catalogue index `index` (2..23), or None."""
        return self._indexed(self._lib.PTZGetProtocolStr, index)

    def definition_name(self, index: int) -> Optional[str]:
        """The built-in definition of catalogue index `index` (4..55), or None."""
        return self._indexed(self._lib.PTZGetVenderProtocolStr, index)

    # Reading what the library writes -------------------------------------------------------
    #
    # Each export that writes into the caller's memory takes it as its last arguments; the
    # memory is this object's own, so only the result is copied out.

    def _built(self, function: Callable[..., int], *arguments: Any) -> Optional[bytes]:
        if not function(*arguments, self._command, self._command_length_ref):
            return None
        return self._command_view[: self._command_length.value].tobytes()

    def _indexed(self, function: Callable[..., int], index: int) -> Optional[str]:
        """The name that `function` writes for a function identifier or catalogue index."""
        if not function(self._open_handle(), _int32(index, "index"), self._text):
            return None
        return _decoded(self._text.value)

    def _read_text(self, function: Callable[..., int], *arguments: Any) -> Optional[str]:
        """A text written by the list buffer rule; None when the library answers "not done". A
        text that filled the whole buffer may have been cut, so it is read again with twice the
        room, which is kept for the next texts."""
        while True:
            room = len(self._text)
            self._text_length.value = room
            if not function(*arguments, self._text, ctypes.byref(self._text_length)):
                return None
            if self._text_length.value < room:
                return _decoded(ctypes.string_at(self._text, self._text_length.value - 1))
            self._text = ctypes.create_string_buffer(2 * room)

    def _list(self, function: Callable[..., int], *arguments: Any) -> List[str]:
        """The items of a list text ("3,PANTILT,ZOOM,FOCUS")."""
        text = self._read_text(function, *arguments)
        return text.split(",")[1:] if text else []
