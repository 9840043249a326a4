"""The Python binding against the built library (VELANDRIX_LIBRARY names it)."""

import doctest
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import velandrix

PACKAGE = Path(velandrix.__file__).resolve().parent
PELCO_PAN_LEFT_5 = bytes.fromhex("FF 05 00 04 0C 00 15")
DYNACOLOR_TARGET = bytes.fromhex("01 00 C2 21 03 7B 00 BC 3D 1B")
# Pan 801, tilt 123 and zoom 19 as a DynaColor camera reports them, behind a byte of noise.
DYNACOLOR_REPLY = bytes.fromhex("FF 00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32")


def load_tests(loader, tests, ignore):
    """The examples of the module's documentation run as tests too."""
    tests.addTests(doctest.DocTestSuite(velandrix))
    return tests


def definition_file(folder, text):
    path = Path(folder) / "camera.txt"
    path.write_text(text)
    return path


class Lifetime(unittest.TestCase):
    def test_context_manager_closes(self):
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            self.assertEqual(camera.command("PANLEFT", 5, 1), PELCO_PAN_LEFT_5)
        self.assertTrue(camera.closed)
        with self.assertRaises(ValueError):
            camera.command("PANLEFT", 5, 1)
        camera.close()  # a second close does nothing

    def test_constructor_refuses_what_does_not_load(self):
        with self.assertRaises(ValueError):
            velandrix.Interface("Pelco_Pelco-X")
        with self.assertRaises(ValueError):
            velandrix.Interface(file="/nonexistent/camera.txt")
        with self.assertRaises(ValueError):
            velandrix.Interface("Pelco_Pelco-D", file="camera.txt")

    def test_load_answers_true_or_false(self):
        with velandrix.Interface() as camera, tempfile.TemporaryDirectory() as folder:
            self.assertTrue(camera.load("PELCO_PELCO-D"))
            self.assertFalse(camera.load("Pelco_Pelco-X"))
            self.assertIsNone(camera.command(2, 5, 1), "a failed load drops the definition")
            path = definition_file(
                folder,
                "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\n"
                "[PANTILT]\nPANLEFT; 1; 0; 0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n",
            )
            self.assertTrue(camera.load_file(path))
            self.assertEqual(camera.command(2, 5, 1), PELCO_PAN_LEFT_5)
            camera.unload()
            self.assertIsNone(camera.command(2, 5, 1))


class Commands(unittest.TestCase):
    def test_by_identifier_and_by_name(self):
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            self.assertEqual(camera.command(2, address=5, parameter=1), PELCO_PAN_LEFT_5)
            self.assertEqual(camera.command("PANLEFT", address=5, parameter=1), PELCO_PAN_LEFT_5)
            zoom_speed_3 = bytes.fromhex("FF 01 00 25 00 02 28")
            self.assertEqual(camera.command(b"ZOOMSPEED", 1, 3), zoom_speed_3)
            self.assertIsNone(camera.command("PANLEFT", 5, 6), "no line for parameter 6")
            self.assertIsNone(camera.command(41, 5, 1), "no function 41")

    def test_text_commands_come_without_terminator(self):
        with tempfile.TemporaryDirectory() as folder:
            path = definition_file(
                folder, "[ATTRIBUTES]\nCOMMANDTYPE; 2\n[PANTILT]\nPANLEFT; 1; 0; AD01;GCF:2021368\n"
            )
            with velandrix.Interface(file=path) as camera:
                self.assertEqual(camera.command("PANLEFT", 1, 1), b"AD01;GCF:2021368")

    def test_numbers_outside_32_bits_are_refused_not_wrapped(self):
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            with self.assertRaises(OverflowError):
                camera.command("PANLEFT", 5, 2**32 + 1)
            with self.assertRaises(TypeError):
                camera.command("PANLEFT", 5, 1.0)
            with self.assertRaises(TypeError):
                camera.command(None, 5, 1)

    def test_names_and_groups(self):
        with velandrix.Interface() as camera:
            self.assertEqual(camera.function_name(2), "PANLEFT")
            self.assertIsNone(camera.function_name(41))
            self.assertEqual(camera.functions(), [], "nothing loaded")
            camera.load("Pelco_Pelco-D")
            self.assertEqual(
                camera.functions(),
                ["PANTILT", "MOVE", "ZOOM", "ZOOMSPEED", "FOCUS", "IRIS", "PRESET", "OSD"],
            )

    def test_long_lists_are_read_whole(self):
        groups = ["GROUP%d" % i for i in range(120)]
        with tempfile.TemporaryDirectory() as folder:
            path = definition_file(folder, "[ATTRIBUTES]\nPANEL; %s\n" % ",".join(groups))
            with velandrix.Interface(file=path) as camera:
                self.assertEqual(camera.functions(), groups)


class Catalogue(unittest.TestCase):
    def test_lists_and_names(self):
        with velandrix.Interface() as catalogue:
            vendors = catalogue.vendors()
            self.assertEqual(len(vendors), 31)
            self.assertEqual(vendors[0], "RQ-3301")
            self.assertEqual(
                catalogue.protocols("Pelco"), ["Pelco-D", "Pelco-P", "Pelco-P-V1", "Pelco-P-V2"]
            )
            self.assertEqual(catalogue.protocols("Nobody"), [])
            self.assertEqual(catalogue.definition_name(55), "VCL_VCL")
            self.assertIsNone(catalogue.definition_name(56))
            self.assertEqual(catalogue.vendor_name(4), "LK-2101")
            self.assertIsNone(catalogue.vendor_name(3))
            self.assertEqual(catalogue.protocol_name(2), "Kampro")
            self.assertIsNone(catalogue.protocol_name(24))


class AbsolutePositions(unittest.TestCase):
    def setUp(self):
        self.dome = velandrix.Interface("DynaColor_DynaColor")
        self.addCleanup(self.dome.close)

    def test_conversions(self):
        self.assertEqual(self.dome.degrees_to_units(180, 45, 50), velandrix.Units(801, 123, 19))
        degrees = self.dome.units_to_degrees(801, 123, 19)
        self.assertAlmostEqual(degrees.pan, 180.11, places=2)
        self.assertAlmostEqual(degrees.zoom, 50.0, places=4)

    def test_absolute_commands(self):
        self.assertEqual(self.dome.absolute("SETABSOLUTEPTZ", 180, 45, 50), DYNACOLOR_TARGET)
        self.assertEqual(
            self.dome.absolute("SETABSOLUTEPTZ", 801, 123, 19, units=True), DYNACOLOR_TARGET
        )
        self.assertEqual(
            self.dome.absolute("SETABSOLUTEPTZ", 801, 123, 19, units=True, counter_clockwise=True),
            bytes.fromhex("01 00 C2 21 83 7B 00 BC 3D 9B"),
        )
        self.assertEqual(
            self.dome.absolute("SETABSOLUTEPTZ", 801, 123, 19, units=True, zoom_table=False),
            bytes.fromhex("01 00 C2 21 03 7B 00 00 00 9A"),
        )
        self.assertIsNone(self.dome.absolute("SETABSOLUTEPAN", 0, 0, 0))

    def test_request(self):
        self.assertEqual(self.dome.request(), bytes.fromhex("01 00 C3 00 00 00 00 00 00 C2"))
        self.assertIsNone(self.dome.request(1))

    def test_replies_give_the_axes_found(self):
        self.assertEqual(self.dome.reply(DYNACOLOR_REPLY), velandrix.Position(801, 123, 19))
        self.assertEqual(
            self.dome.reply(bytearray(DYNACOLOR_REPLY[7:13])), velandrix.Position(None, 123, None)
        )
        self.assertEqual(self.dome.reply(b"\x00\x01\x02"), velandrix.Position(None, None, None))
        self.assertIsNone(self.dome.reply(b""), "no bytes at all are not done")


class FindingTheLibrary(unittest.TestCase):
    """Each case runs in a new interpreter: a process opens the library once."""

    def run_python(self, package_parent, library=None):
        environment = {
            key: value
            for key, value in os.environ.items()
            if key not in ("VELANDRIX_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")
        }
        environment["PYTHONPATH"] = str(package_parent)
        if library is not None:
            environment["VELANDRIX_LIBRARY"] = library
        code = (
            "import velandrix, velandrix._library as l\n"
            "velandrix.Interface('Pelco_Pelco-D').close()\n"
            "print(l.library()._name)\n"
        )
        return subprocess.run(
            [sys.executable, "-c", code], env=environment, capture_output=True, text=True
        )

    def test_beside_the_package_and_by_the_environment_variable(self):
        built = os.environ["VELANDRIX_LIBRARY"]
        with tempfile.TemporaryDirectory() as folder:
            copy = Path(folder) / "velandrix"
            shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("__pycache__"))
            shutil.copy(built, copy / "libvelandrix.so.1")

            beside = self.run_python(folder)
            self.assertEqual(beside.returncode, 0, beside.stderr)
            self.assertEqual(beside.stdout.strip(), str(copy / "libvelandrix.so.1"))

            chosen = self.run_python(folder, library=built)
            self.assertEqual(chosen.returncode, 0, chosen.stderr)
            self.assertEqual(chosen.stdout.strip(), built)

            missing = self.run_python(folder, library=str(Path(folder) / "missing.so"))
            self.assertNotEqual(missing.returncode, 0)
            self.assertIn("missing.so", missing.stderr, "a wrong path is reported, not passed over")


if __name__ == "__main__":
    unittest.main()
