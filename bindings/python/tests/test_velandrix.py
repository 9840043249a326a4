"""The Python binding against the built library (VELANDRIX_LIBRARY names it)."""

import doctest
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import velandrix

PACKAGE = Path(velandrix.__file__).resolve().parent
BINDING = PACKAGE.parent
PELCO_PAN_LEFT_5 = bytes.fromhex("FF 05 00 04 0C 00 15")
PAN_LEFT_TEXT = (
    "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\n"
    "[PANTILT]\nPANLEFT; 1; 0; 0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n"
)
NO_SEMICOLON = 'the line is neither a section header nor holds ";"'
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
        with self.assertRaises(velandrix.DefinitionError):
            velandrix.Interface("Pelco_Pelco-X")
        with self.assertRaises(FileNotFoundError):
            velandrix.Interface(file="/nonexistent/camera.txt")
        with self.assertRaises(velandrix.DefinitionError):
            velandrix.Interface(text="no section\n")
        with self.assertRaises(ValueError):
            velandrix.Interface("Pelco_Pelco-D", file="camera.txt")

    def test_each_load_drops_what_was_loaded(self):
        with velandrix.Interface() as camera, tempfile.TemporaryDirectory() as folder:
            camera.load("PELCO_PELCO-D")
            with self.assertRaises(velandrix.DefinitionError):
                camera.load("Pelco_Pelco-X")
            self.assertIsNone(camera.command(2, 5, 1), "a failed load drops the definition")
            camera.load_file(definition_file(folder, PAN_LEFT_TEXT))
            self.assertEqual(camera.command(2, 5, 1), PELCO_PAN_LEFT_5)
            camera.unload()
            self.assertIsNone(camera.command(2, 5, 1))


class Loading(unittest.TestCase):
    def test_texts_in_memory(self):
        encoded = PAN_LEFT_TEXT.encode()
        for text in (PAN_LEFT_TEXT, encoded, bytearray(encoded), memoryview(encoded)):
            with self.subTest(type(text).__name__):
                with velandrix.Interface.from_text(text) as camera:
                    self.assertEqual(camera.command("PANLEFT", 5, 1), PELCO_PAN_LEFT_5)
        with self.assertRaises(TypeError):
            velandrix.Interface.from_text(5)

    def test_files_that_cannot_be_read_raise_what_open_raises(self):
        with tempfile.TemporaryDirectory() as folder:
            file = definition_file(folder, PAN_LEFT_TEXT)
            cases = [
                (Path(folder) / "missing.txt", FileNotFoundError, errno.ENOENT),
                (folder, IsADirectoryError, errno.EISDIR),
                (str(file) + "/camera.txt", NotADirectoryError, errno.ENOTDIR),
                ("", FileNotFoundError, errno.ENOENT),
            ]
            for path, exception, code in cases:
                with self.subTest(path=path), velandrix.Interface() as camera:
                    with self.assertRaises(exception) as raised:
                        camera.load_file(path)
                    self.assertEqual(raised.exception.errno, code)
                    self.assertEqual(raised.exception.filename, os.fspath(path))
                    self.assertEqual(raised.exception.strerror, os.strerror(code))

    @unittest.skipIf(os.geteuid() == 0, "root reads a file without read permission")
    def test_file_without_read_permission(self):
        with tempfile.TemporaryDirectory() as folder:
            file = definition_file(folder, PAN_LEFT_TEXT)
            file.chmod(0)
            with velandrix.Interface() as camera, self.assertRaises(PermissionError) as raised:
                camera.load_file(file)
            self.assertEqual(raised.exception.errno, errno.EACCES)
            self.assertEqual(raised.exception.filename, str(file))

    def test_definitions_that_do_not_load_say_where_and_why(self):
        refused = "[PANTILT]\nPANLEFT; 1; 0; 0x01\nPANRIGHT\n"
        with tempfile.TemporaryDirectory() as folder:
            path = str(definition_file(folder, refused))
            cases = [
                (lambda camera: camera.load_text(refused), "<text>", 3, NO_SEMICOLON),
                (lambda camera: camera.load_file(path), path, 3, NO_SEMICOLON),
                (
                    lambda camera: camera.load_text("[A]\n" + "X" * 1024 + "\n"),
                    "<text>",
                    2,
                    "the line is longer than 1023 characters",
                ),
                (
                    lambda camera: camera.load("Pelco_Pelco-X"),
                    "Pelco_Pelco-X",
                    0,
                    "no built-in definition of that name",
                ),
            ]
            for load, source, line, reason in cases:
                with self.subTest(source=source, line=line), velandrix.Interface() as camera:
                    with self.assertRaises(velandrix.DefinitionError) as raised:
                        load(camera)
                    error = raised.exception
                    self.assertIsInstance(error, ValueError)
                    self.assertEqual(
                        (error.source, error.line, error.reason), (source, line, reason)
                    )
                    self.assertIn(source, str(error))
                    self.assertIn(reason, str(error))

    def test_nul_bytes_in_names_and_paths_are_refused_not_cut(self):
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            refusals = [
                lambda: camera.command("PANLEFT\0junk", 5, 1),
                lambda: camera.absolute(b"SETABSOLUTEPTZ\0", 0, 0, 0),
                lambda: camera.protocols("Pelco\0"),
                lambda: camera.load("Pelco_Pelco-D\0junk"),
                lambda: camera.load_file("/tmp\0/camera.txt"),
                lambda: velandrix.Interface(file=Path("camera\0.txt")),
            ]
            for number, refusal in enumerate(refusals):
                with self.subTest(number), self.assertRaises(ValueError):
                    refusal()


class Commands(unittest.TestCase):
    def test_by_identifier_and_by_name(self):
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            self.assertEqual(camera.command(2, address=5, parameter=1), PELCO_PAN_LEFT_5)
            self.assertEqual(camera.command("PANLEFT", address=5, parameter=1), PELCO_PAN_LEFT_5)
            zoom_speed_3 = bytes.fromhex("FF 01 00 25 00 02 28")
            self.assertEqual(camera.command(b"ZOOMSPEED", 1, 3), zoom_speed_3)
            self.assertIsNone(camera.command("PANLEFT", 5, 6), "no line for parameter 6")
            self.assertIsNone(camera.command(41, 5, 1), "no function 41")
            self.assertIsNone(camera.command("2", 5, 1), "a str is a name, and no function is 2")

    def test_results_are_copies(self):
        """The library writes into memory that the Interface reuses; what it gave stays."""
        with velandrix.Interface("Pelco_Pelco-D") as camera:
            left = camera.command("PANLEFT", 5, 1)
            camera.command("PANRIGHT", 5, 1)
            camera.functions()  # a text longer than the first room
            self.assertEqual(left, PELCO_PAN_LEFT_5)
            self.assertEqual(camera.function_name(2), "PANLEFT")

    def test_text_commands_come_without_terminator(self):
        with tempfile.TemporaryDirectory() as folder:
            path = definition_file(
                folder, "[ATTRIBUTES]\nCOMMANDTYPE; 2\n[PANTILT]\nPANLEFT; 1; 0; AD01;GCF:2021368\n"
            )
            with velandrix.Interface(file=path) as camera:
                self.assertEqual(camera.command("PANLEFT", 1, 1), b"AD01;GCF:2021368")

    def test_arguments_of_the_wrong_type_or_range_are_refused_not_converted(self):
        with velandrix.Interface("DynaColor_DynaColor") as camera:
            wrong_types = {
                "a float parameter": lambda: camera.command("PANLEFT", 5, 1.0),
                "a str address": lambda: camera.command("PANLEFT", address="5"),
                "a bool address": lambda: camera.command("PANLEFT", True, 1),
                "no function": lambda: camera.command(None, 5, 1),
                "a bool function": lambda: camera.command(True, 5, 1),
                "a str identifier": lambda: camera.function_name("2"),
                "an int name": lambda: camera.load(5),
                "an int vendor": lambda: camera.protocols(5),
                "a str zoom": lambda: camera.absolute("SETABSOLUTEPTZ", 180, 45, zoom="50"),
                "a float unit": lambda: camera.absolute("SETABSOLUTEPTZ", 1.5, 0, 0, units=True),
                "no pan": lambda: camera.degrees_to_units(None, 0, 0),
                "a float unit to convert": lambda: camera.units_to_degrees(1.5, 0, 0),
                "a str reply": lambda: camera.reply("00 01"),
                "a number of bytes": lambda: camera.reply(5),
            }
            for case, call in wrong_types.items():
                with self.subTest(case), self.assertRaises(TypeError):
                    call()
            out_of_range = {
                "a parameter": lambda: camera.command("PANLEFT", 5, 2**32 + 1),
                "an identifier": lambda: camera.command(2**31, 5, 1),
                "a device address": lambda: camera.load("Pelco_Pelco-D", -(2**31) - 1),
                "a unit": lambda: camera.absolute("SETABSOLUTEPTZ", 2**31, 0, 0, units=True),
                "a unit to convert": lambda: camera.units_to_degrees(0, 2**40, 0),
            }
            for case, call in out_of_range.items():
                with self.subTest(case), self.assertRaises(OverflowError):
                    call()

    def test_names_and_groups(self):
        with velandrix.Interface() as camera:
            self.assertEqual(camera.function_name(2), "PANLEFT")
            self.assertIsNone(camera.function_name(41))
            self.assertEqual(camera.groups(), [], "nothing loaded")
            camera.load("Pelco_Pelco-D")
            self.assertEqual(
                camera.groups(),
                ["PANTILT", "MOVE", "ZOOM", "ZOOMSPEED", "FOCUS", "IRIS", "PRESET", "OSD"],
            )

    def test_velocity(self):
        with velandrix.Interface() as camera:
            self.assertIsNone(camera.velocity(0.5, 0.0), "nothing loaded")
            camera.load("Sony_Visca")
            self.assertEqual(
                camera.velocity(0.5, 0.25, -1.0, address=2),
                [bytes.fromhex("82 01 06 01 0C 05 02 01 FF"), bytes.fromhex("82 01 04 07 37 FF")],
            )
            self.assertEqual(
                camera.velocity(0, 0),
                [bytes.fromhex("81 01 06 01 00 00 03 03 FF"), bytes.fromhex("81 01 04 07 00 FF")],
            )
            self.assertIsNone(camera.velocity(1.5, 0.0), "beyond -1..1")
            self.assertIsNone(camera.velocity(float("nan"), 0.0))
            with self.assertRaises(TypeError):
                camera.velocity("fast", 0.0)

    def test_functions(self):
        Function = velandrix.Function
        with velandrix.Interface() as camera:
            self.assertEqual(camera.functions(), [], "nothing loaded")
            camera.load("Pelco_Pelco-D")
            functions = camera.functions()
            self.assertEqual(len(functions), 49)
            one_to_five = (1, 2, 3, 4, 5)
            self.assertEqual(functions[0], Function("PANLEFT", 2, "PANTILT", one_to_five))
            self.assertEqual(functions[20], Function("ZOOMSPEED", None, "ZOOMSPEED", one_to_five))
            presets = tuple(range(1, 33))
            self.assertEqual(functions[27], Function("PRESETSET", 24, "PRESET", presets))

            # Commas in names and groups, a semicolon in a group, negative and missing parameters.
            camera.load_text(
                "[PAN,TILT]\nPAN,LEFT; 1; 0; 0x01\nZOOMIN; -3; 0; 0x01\nZOOMIN; 0; 0; 0x02\n"
                "[A;B,C]\nW;\nBLC; 2147483647; 0; 0x01\n"
            )
            self.assertEqual(
                camera.functions(),
                [
                    Function("PAN,LEFT", None, "PAN,TILT", (1,)),
                    Function("ZOOMIN", 28, "PAN,TILT", (-3, 0)),
                    Function("W", None, "A;B,C", ()),
                    Function("BLC", 31, "A;B,C", (2147483647,)),
                ],
            )

    def test_long_lists_are_read_whole(self):
        groups = ["GROUP%d" % i for i in range(120)]
        with tempfile.TemporaryDirectory() as folder:
            path = definition_file(folder, "[ATTRIBUTES]\nPANEL; %s\n" % ",".join(groups))
            with velandrix.Interface(file=path) as camera:
                self.assertEqual(camera.groups(), groups)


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
        for nothing in (b"\x00\x01\x02", b"\x00", b""):
            with self.subTest(nothing):
                self.assertIsNone(self.dome.reply(nothing), "no frame found")

    def test_replies_give_zoom_units_at_the_ends_of_32_bits(self):
        # Zoom units come from the zoom table and may be any 32-bit value, the ones the binding
        # starts its outputs from among them.
        lowest, highest = -(2**31), 2**31 - 1
        text = (
            "[A]\nREQUESTPACKAGESIZE; 4\nREQUESTPACKAGEHEADERSIZE; 2\n"
            "ZMIN; %d\nZMAX; %d\n[B]\nGETABSOLUTEZOOM; 0; 0;0xA0,0xB0,Z_LO,Z_HI\n"
            "ABSZOOM; %d; 0;0x01,0x02\nABSZOOM; %d; 0;0x03,0x04\n"
            % (lowest, highest, lowest, highest)
        )
        with velandrix.Interface(text=text) as camera:
            for frame, unit in ((b"\xa0\xb0\x01\x02", lowest), (b"\xa0\xb0\x03\x04", highest)):
                with self.subTest(unit):
                    self.assertEqual(camera.reply(frame), velandrix.Position(None, None, unit))
            self.assertIsNone(camera.reply(b"\xa0\xb1\x01\x02"))


class Version(unittest.TestCase):
    def test_the_package_is_the_librarys_version(self):
        pyproject = (BINDING / "pyproject.toml").read_text()
        declared = re.search(r'^version = "([^"]+)"$', pyproject, re.MULTILINE).group(1)
        self.assertEqual(velandrix.version(), declared)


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


def offline_builder():
    """A Python that can build the package offline with pip (pip, setuptools and the
    bdist_wheel command, which setuptools has from 70.1 and the wheel package gave before):
    the tests' own, else the system's. Either installs a package that this one can import."""
    probe = (
        "import importlib.util as u\n"
        "builds = u.find_spec('wheel') or u.find_spec('setuptools.command.bdist_wheel')\n"
        "raise SystemExit(not (u.find_spec('pip') and builds))"
    )
    candidates = dict.fromkeys([sys.executable, shutil.which("python3"), "/usr/bin/python3"])
    for candidate in filter(None, candidates):
        if os.path.exists(candidate):
            if subprocess.run([candidate, "-c", probe], capture_output=True).returncode == 0:
                return candidate
    return None


class Packaging(unittest.TestCase):
    def test_pip_installs_the_package_offline(self):
        builder = offline_builder()
        # A machine that cannot build the package fails here rather than passing over it.
        self.assertIsNotNone(
            builder,
            "no python3 with pip, setuptools and bdist_wheel (python3-pip, python3-setuptools, "
            "python3-wheel: scripts/install-dependencies installs them)",
        )
        with tempfile.TemporaryDirectory() as folder:
            # Built from a copy: a build leaves build/ and an egg-info beside the sources.
            source = Path(folder) / "source"
            shutil.copytree(BINDING, source, ignore=shutil.ignore_patterns("__pycache__", "tests"))
            target = Path(folder) / "target"
            pip = [builder, "-m", "pip", "install", "--no-deps", "--no-index"]
            pip += ["--no-build-isolation", "--target", str(target), str(source)]
            environment = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1")
            installed = subprocess.run(pip, env=environment, capture_output=True, text=True)
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)

            code = (
                "import importlib.metadata as m, pathlib, velandrix\n"
                "package = pathlib.Path(velandrix.__file__).parent\n"
                "print(package.parent)\n"
                "print((package / 'py.typed').exists())\n"
                "print(m.version('velandrix') == velandrix.version())\n"
                "print(velandrix.Interface('Pelco_Pelco-D').command('PANLEFT', 5, 1).hex())\n"
            )
            environment = dict(os.environ, PYTHONPATH=str(target))
            imported = subprocess.run(
                [sys.executable, "-c", code], env=environment, capture_output=True, text=True
            )
            self.assertEqual(imported.returncode, 0, imported.stderr)
            self.assertEqual(
                imported.stdout.split(), [str(target), "True", "True", PELCO_PAN_LEFT_5.hex()]
            )


if __name__ == "__main__":
    unittest.main()
