"""Commands, absolute positions and a position reply with the velandrix Python binding.

    PYTHONPATH=bindings/python python3 examples/python_example.py

(VELANDRIX_LIBRARY=build/libvelandrix.so when the library is not installed.)
"""

import velandrix


def hex_text(data):
    return data.hex(" ").upper()


# A Pelco-D camera at address 5: its function groups and two relative commands.
with velandrix.Interface("Pelco_Pelco-D") as camera:
    print("groups:", ",".join(camera.groups()))
    print("pan left at speed 1:", hex_text(camera.command("PANLEFT", address=5, parameter=1)))
    print("go to preset 3:", hex_text(camera.command("PRESETGOTO", address=5, parameter=3)))
    if camera.command("PANLEFT", address=5, parameter=9) is None:
        print("no pan speed 9 in Pelco_Pelco-D")

# A DynaColor dome at device address 1: move to a position, ask where it is, read its answer.
with velandrix.Interface("DynaColor_DynaColor", device_address=1) as dome:
    print("units of 180, 45, 50%:", tuple(dome.degrees_to_units(180, 45, 50)))
    print("go to 180, 45, 50%:", hex_text(dome.absolute("SETABSOLUTEPTZ", 180, 45, 50)))
    print("where are you:", hex_text(dome.request()))
    answer = bytes.fromhex("00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32")
    position = dome.reply(answer)
    degrees = dome.units_to_degrees(*position)
    print("it answered:", tuple(position), tuple(round(value, 2) for value in degrees))
