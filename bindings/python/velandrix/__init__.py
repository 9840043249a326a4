"""The bytes that make a PTZ camera do something, from Python.

A thin binding of libvelandrix.so (through ctypes, standard library only). An Interface holds
one protocol definition, built in or from a file, and builds the commands of that protocol:

    >>> import velandrix
    >>> with velandrix.Interface("Pelco_Pelco-D") as camera:
    ...     camera.command("PANLEFT", address=5, parameter=1).hex(" ").upper()
    'FF 05 00 04 0C 00 15'

Where the library answers "not done" (no such function, no line for that parameter, no such
template) a method returns None. The library never touches a camera: sending the bytes is the
caller's business. See velandrix._library for how libvelandrix.so is found.

Texts go to the library as UTF-8 and come back the same way; definition names, function names
and attribute names compare byte for byte, built-in definition names ignore ASCII letter case.
An Interface must not be used by two threads at once; separate Interfaces share nothing.
"""

import ctypes
import os
from collections import namedtuple

from ._library import library

__all__ = ["Interface", "Units", "Degrees", "Position"]

Units = namedtuple("Units", "pan tilt zoom")
Units.__doc__ = "Pan, tilt and zoom in device units."
Degrees = namedtuple("Degrees", "pan tilt zoom")
Degrees.__doc__ = "Pan and tilt in degrees from the low end of the device's range, zoom in percent."
Position = namedtuple("Position", "pan tilt zoom")
Position.__doc__ = "The units a position reply held; None for an axis without a frame in it."

# Room for the longest command of any kind (a text command of a 1023-character line and its NUL)
# and for every name the library writes (at most 20 bytes).
_COMMAND_ROOM = 1024
_NAME_ROOM = 32
_FIRST_LIST_ROOM = 256
_INT32 = (-(2**31), 2**31 - 1)


def _int32(value, what):
    """The value as a 32-bit integer for the library; refused rather than wrapped around."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    if not _INT32[0] <= value <= _INT32[1]:
        raise OverflowError("%s %d does not fit in 32 bits" % (what, value))
    return value


def _encoded(text):
    if isinstance(text, bytes):
        return text
    return text.encode("utf-8", "surrogateescape")


def _decoded(raw):
    return raw.decode("utf-8", "surrogateescape")


class Interface:
    """One interface handle of the library: a loaded definition and the commands built from it.

    Interface() opens a handle with nothing loaded; Interface("Sony_Visca") loads a built-in
    definition and Interface(file="my_camera.txt") a definition file, raising ValueError when it
    does not load. device_address is the camera address of absolute commands and position
    requests (relative commands take theirs with each call).

    Use it as a context manager, or call close(); a closed Interface raises ValueError.
    """

    def __init__(self, definition=None, *, file=None, device_address=1):
        if definition is not None and file is not None:
            raise ValueError("give a built-in definition or a file, not both")
        self._lib = library()
        self._handle = self._lib.PTZOpenInterface()
        if not self._handle:
            raise MemoryError("the library could not open an interface handle")
        if definition is not None and not self.load(definition, device_address):
            self.close()
            raise ValueError("no built-in definition %r" % (definition,))
        if file is not None and not self.load_file(file, device_address):
            self.close()
            raise ValueError("the definition file %r does not load" % (os.fspath(file),))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None):
            self.close()

    def close(self):
        """Destroys the handle and everything it holds; closing twice does nothing."""
        if self._handle:
            self._lib.PTZCloseInterface(self._handle)
            self._handle = None

    @property
    def closed(self):
        return not self._handle

    def _open_handle(self):
        if not self._handle:
            raise ValueError("the Interface is closed")
        return self._handle

    # Loading -------------------------------------------------------------------------------

    def load(self, name, device_address=1):
        """Loads the built-in definition `name` (ASCII case ignored); True when it loaded.

        Whatever was loaded before is dropped first, also when the load fails."""
        return bool(
            self._lib.PTZLoadProtocolRS(
                self._open_handle(), _int32(device_address, "device_address"), _encoded(name)
            )
        )

    def load_file(self, path, device_address=1):
        """Loads the definition file at `path` (str, bytes or os.PathLike); True when it loaded."""
        return bool(
            self._lib.PTZLoadProtocolFile(
                self._open_handle(), _int32(device_address, "device_address"), os.fsencode(path)
            )
        )

    def unload(self):
        """Drops the loaded definition."""
        self._lib.PTZUnloadProtocol(self._open_handle())

    # Relative commands ---------------------------------------------------------------------

    def command(self, function, address=1, parameter=0):
        """The command of `function` for camera `address`, as bytes; None when there is none.

        `function` is a function identifier (2 for PANLEFT ... 40, see function_name) or the
        name the definition gives the function ("PANLEFT", "ZOOMSPEED"). `parameter` selects the
        definition line: a speed, a preset number, 1 or 0 for on or off. For a definition of
        text commands the bytes are the text, without a terminator."""
        handle = self._open_handle()
        address = _int32(address, "address")
        parameter = _int32(parameter, "parameter")
        if isinstance(function, (str, bytes)):
            build, function = self._lib.PTZGetCommandExt, _encoded(function)
        else:
            build, function = self._lib.PTZGetCommand, _int32(function, "function")
        return self._built(build, handle, function, address, parameter, 0)

    def function_name(self, function_id):
        """The name of a function identifier (2..40), or None for any other number."""
        return self._indexed(self._lib.PTZGetCommandStr, function_id)

    def functions(self):
        """The function groups that the loaded definition declares (its PANEL attribute)."""
        return self._list(self._lib.PTZEnumerateFunction, self._open_handle())

    # Absolute positions --------------------------------------------------------------------

    def degrees_to_units(self, pan, tilt, zoom):
        """Degrees and a zoom percentage as device units, by the loaded definition's ranges."""
        outputs = [ctypes.c_int32(0) for _ in range(3)]
        self._lib.PTZDegreeToUnit(self._open_handle(), pan, tilt, zoom, *map(ctypes.byref, outputs))
        return Units(*(output.value for output in outputs))

    def units_to_degrees(self, pan, tilt, zoom):
        """Device units as degrees and a zoom percentage."""
        units = [_int32(value, axis) for value, axis in zip((pan, tilt, zoom), Units._fields)]
        outputs = [ctypes.c_float(0.0) for _ in range(3)]
        self._lib.PTZUnitToDegree(self._open_handle(), *units, *map(ctypes.byref, outputs))
        return Degrees(*(output.value for output in outputs))

    def absolute(
        self,
        name,
        pan,
        tilt,
        zoom,
        *,
        units=False,
        parameter=0,
        zoom_table=True,
        counter_clockwise=False,
    ):
        """The absolute-position command `name` ("SETABSOLUTEPTZ") for a target; None when the
        definition has no such template.

        The target is in degrees and percent, or in device units with units=True. `parameter`
        selects the template line; zoom_table=False sends 0x00 for the zoom bytes;
        counter_clockwise=True sets the definition's PANCOUNTERCLOCK mask."""
        zoom_mode = 0 if zoom_table else 1
        options = (_int32(parameter, "parameter"), zoom_mode, 1 if counter_clockwise else 0)
        if units:
            target = [_int32(value, axis) for value, axis in zip((pan, tilt, zoom), Units._fields)]
            build = self._lib.PTZGetAbsPTZCommandByUnit
        else:
            target = [float(pan), float(tilt), float(zoom)]
            build = self._lib.PTZGetAbsPTZCommand
        return self._built(build, self._open_handle(), _encoded(name), *options, *target)

    def request(self, parameter=0):
        """The position request (the REQUESTABSOLUTEPTZ line), or None without one."""
        parameter = _int32(parameter, "parameter")
        return self._built(self._lib.PTZGetRequestAbsPTZCommand, self._open_handle(), parameter)

    def reply(self, data):
        """Decodes position reply frames in the received bytes `data` (any bytes-like object).

        A Position of device units, None for each axis without a frame in the data; None for no
        data at all."""
        handle = self._open_handle()
        data = bytes(data)
        count = _int32(len(data), "the number of bytes")
        buffer = (ctypes.c_uint8 * max(count, 1)).from_buffer_copy(data.ljust(1, b"\0"))
        # The library writes only the axes whose frame it found. Two calls that start from
        # different values tell them apart: a written axis holds the same value after both.
        reads = []
        for start in _INT32:
            outputs = [ctypes.c_int32(start) for _ in range(3)]
            pointers = map(ctypes.byref, outputs)
            if not self._lib.PTZGetUnitFromBuffer(handle, buffer, count, *pointers):
                return None
            reads.append([output.value for output in outputs])
        return Position(*(first if first == second else None for first, second in zip(*reads)))

    # The catalogue -------------------------------------------------------------------------

    def vendors(self):
        """The vendors of the catalogue, in catalogue order."""
        return self._list(self._lib.PTZEnumerateVender, self._open_handle())

    def protocols(self, vendor):
        """The protocols of the first vendor whose name begins with `vendor` (case matters)."""
        return self._list(self._lib.PTZEnumerateProtocol, self._open_handle(), _encoded(vendor))

    def vendor_name(self, index):
        """The vendor of catalogue index `index` (4..29), or None."""
        return self._indexed(self._lib.PTZGetVenderStr, index)

    def protocol_name(self, index):
        """The protocol of catalogue index `index` (2..23), or None."""
        return self._indexed(self._lib.PTZGetProtocolStr, index)

    def definition_name(self, index):
        """The built-in definition of catalogue index `index` (4..55), or None."""
        return self._indexed(self._lib.PTZGetVenderProtocolStr, index)

    # Reading what the library writes -------------------------------------------------------

    # Each export that writes into the caller's memory takes it as its last arguments.

    @staticmethod
    def _built(function, *arguments):
        buffer = (ctypes.c_uint8 * _COMMAND_ROOM)()
        length = ctypes.c_int32(0)
        if not function(*arguments, buffer, ctypes.byref(length)):
            return None
        return bytes(buffer[: length.value])

    def _indexed(self, function, index):
        """The name that `function` writes for a function identifier or catalogue index."""
        name = ctypes.create_string_buffer(_NAME_ROOM)
        if not function(self._open_handle(), _int32(index, "index"), name):
            return None
        return _decoded(name.value)

    @staticmethod
    def _list(function, *arguments):
        """The items of a list text ("3,PANTILT,ZOOM,FOCUS"). A text that filled the whole
        buffer may have been cut, so it is read again with twice the room."""
        room = _FIRST_LIST_ROOM
        while True:
            buffer = ctypes.create_string_buffer(room)
            length = ctypes.c_uint32(room)
            if not function(*arguments, buffer, ctypes.byref(length)):
                return []
            if length.value < room:
                break
            room *= 2
        return [_decoded(item) for item in buffer.value.split(b",")[1:]]
