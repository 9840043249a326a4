"""velandrix onvif's MQTT face against Debian's mosquitto broker on a free 127.0.0.1 port (a
user and password of its own), driven by mosquitto_pub and paho, with velandrix simulate on
pseudo-terminals as the cameras: each command's frame on the line, the retained state against the
simulator's and at most once a second while it moves, bad payloads answered on the error topic
with no frame, every payload example of docs/mqtt.md taken, Home Assistant discovery key by key,
the last will after kill -9, a broker killed and started again, a camera that left the
configuration removed, two bridges that claim one camera, a refused login, TLS verified against
ca_file and the host name, and three bridges of twenty cameras each on one broker.

    python3 mqtt_test.py VELANDRIX_BINARY

Exits 77 (skipped) without mosquitto, mosquitto_passwd, mosquitto_pub or paho.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bridge_processes import (free_tcp_port, json_lines, log_text,  # noqa: E402
                              start_simulator, wait_until)

VELANDRIX = sys.argv.pop(1) if len(sys.argv) > 1 else "velandrix"
USER = "bridge"
PASSWORD = "mqtt-test-%d" % os.getpid()
MOSQUITTO = shutil.which("mosquitto") or shutil.which("mosquitto", path="/usr/sbin:/sbin")

try:
    import paho.mqtt.client as paho
except ImportError:
    paho = None


class Broker:
    """mosquitto on a free loopback port, with one user, no persistence and no anonymous
    clients; with tls, a listener that shows a certificate for "localhost" signed by the CA
    ca.pem of the folder."""

    def __init__(self, folder, tls=False):
        self.folder = folder
        self.port = free_tcp_port()
        passwords = os.path.join(folder, "passwords")
        subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, USER, PASSWORD], check=True,
                       capture_output=True)
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as out:
            out.write("listener %d 127.0.0.1\nallow_anonymous false\npassword_file %s\n"
                      "persistence false\n" % (self.port, passwords))
            if tls:
                out.write("cafile {0}/ca.pem\ncertfile {0}/server.pem\nkeyfile {0}/server.key\n"
                          .format(folder))
            if os.geteuid() == 0:
                out.write("user root\n")  # else it drops to a user that cannot read the folder
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "broker.log"), "a")
        self.process = subprocess.Popen([MOSQUITTO, "-c", self.config], stdout=self.log,
                                        stderr=subprocess.STDOUT)

        def listening():
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return True
            except OSError:
                return self.process.poll() is not None and AssertionError("mosquitto ended")

        assert wait_until(listening, what="the broker") is True

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=5)
        self.log.close()


class Simulator:
    """velandrix simulate on a pty, answering addresses 1..count."""

    def __init__(self, folder, name, definition="Sony_Visca", count=1):
        self.log_path = os.path.join(folder, name + ".jsonl")
        self.process, self.pty = start_simulator(VELANDRIX, definition, self.log_path,
                                                 addresses=range(1, count + 1))

    def frames(self):
        return json_lines(self.log_path)

    def commands(self):
        """What a client sent, without the state topic's position requests."""
        return [f for f in self.frames() if f["kind"] in ("command", "absolute")]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        self.process.stdout.close()


class Bridge:
    """velandrix onvif with an [mqtt] table; cameras are (name, address) on one simulator."""

    def __init__(self, folder, broker, node, simulator, cameras, definition="Sony_Visca",
                 username=USER, extra="", url=None):
        self.log_path = os.path.join(folder, "bridge-%s.log" % node)
        self.config = os.path.join(folder, "bridge-%s.toml" % node)
        with open(self.config, "w") as out:
            out.write('[mqtt]\nurl = "%s"\nnode = "%s"\n'
                      % (url or "mqtt://127.0.0.1:%d" % broker.port, node))
            if username:
                out.write('username = "%s"\npassword_env = "MQTT_PASSWORD"\n' % username)
            out.write(extra)
            for name, address in cameras:
                out.write('[[camera]]\nname = "%s"\ndefinition = "%s"\naddress = %d\n'
                          'port = "%s"\nonvif_port = 0\nstate_file = "%s"\n'
                          '[[camera.user]]\nname = "operator"\npassword_env = "MQTT_PASSWORD"\n'
                          % (name, definition, address, simulator.pty,
                             os.path.join(folder, name + ".presets")))
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [VELANDRIX, "onvif", "--no-discovery", "--log-frames", "--config", self.config],
            stderr=self.log, env=dict(os.environ, MQTT_PASSWORD=PASSWORD))

    def wait_started(self):
        wait_until(lambda: self.process.poll() is not None or "mqtt connected to" in self.text(),
                   seconds=20, what="the bridge to connect")
        assert self.process.poll() is None, self.text()
        return self

    def text(self):
        return log_text(self.log_path)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.log.close()
        assert PASSWORD not in self.text(), "the password is in the log"


class Client:
    """A paho client that keeps every message by topic (retained ones too)."""

    def __init__(self, broker, topics=("#",)):
        self.messages = {}
        self.lock = threading.Lock()
        self.client = paho.Client(client_id="test-%d-%d" % (os.getpid(), id(self)),
                                  clean_session=True)
        self.client.username_pw_set(USER, PASSWORD)
        self.client.on_message = self.on_message
        subscribed = threading.Event()
        self.client.on_subscribe = lambda *args: subscribed.set()
        self.client.connect("127.0.0.1", broker.port)
        self.client.loop_start()
        self.client.subscribe([(topic, 1) for topic in topics])
        assert subscribed.wait(5)

    def on_message(self, client, userdata, message):
        with self.lock:
            self.messages.setdefault(message.topic, []).append(message.payload.decode())

    def last(self, topic):
        with self.lock:
            return (self.messages.get(topic) or [None])[-1]

    def all(self, topic):
        with self.lock:
            return list(self.messages.get(topic, []))

    def publish(self, topic, payload):
        self.client.publish(topic, payload, qos=1).wait_for_publish()

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def publish(broker, topic, payload):
    """mosquitto_pub, the command-line client."""
    subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-u", USER,
                    "-P", PASSWORD, "-q", "1", "-t", topic, "-m", payload], check=True,
                   timeout=10)


def retained(broker, topic_filter, count, seconds=5):
    """What a new subscriber gets at once: the retained messages of topic_filter (count of
    them, or what came within seconds)."""
    result = subprocess.run(
        ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-u", USER, "-P", PASSWORD,
         "-t", topic_filter, "-v", "--retained-only", "-C", str(count), "-W", str(seconds)],
        capture_output=True, text=True, timeout=10)
    return dict(line.split(" ", 1) for line in result.stdout.splitlines() if " " in line)


def both_retained(broker, topic_filter):
    """The two retained messages of topic_filter, or None while fewer are there."""
    found = retained(broker, topic_filter, 2, seconds=1)
    return found if len(found) == 2 else None


# Home Assistant's MQTT discovery: the keys its documentation lists for each entity type used
# (https://www.home-assistant.io/integrations/button.mqtt/, select.mqtt, sensor.mqtt,
# binary_sensor.mqtt and the shared device and availability keys), and those it requires.
COMMON_KEYS = {
    "availability", "availability_mode", "availability_template", "availability_topic",
    "device", "enabled_by_default", "encoding", "entity_category", "entity_picture", "icon",
    "json_attributes_template", "json_attributes_topic", "name", "object_id",
    "default_entity_id", "origin", "payload_available", "payload_not_available", "qos",
    "unique_id",
}
SCHEMA = {
    "button": ({"command_template", "command_topic", "device_class", "payload_press", "retain"},
               {"command_topic"}),
    "select": ({"command_template", "command_topic", "optimistic", "options", "retain",
                "state_topic", "value_template"}, {"command_topic", "options"}),
    "sensor": ({"device_class", "expire_after", "force_update", "last_reset_value_template",
                "options", "suggested_display_precision", "state_class", "state_topic",
                "unit_of_measurement", "value_template"}, {"state_topic"}),
    "binary_sensor": ({"device_class", "expire_after", "force_update", "off_delay", "payload_off",
                       "payload_on", "state_topic", "value_template"}, {"state_topic"}),
}
DEVICE_KEYS = {"configuration_url", "connections", "hw_version", "identifiers", "manufacturer",
               "model", "model_id", "name", "serial_number", "suggested_area", "sw_version",
               "via_device"}
AVAILABILITY_KEYS = {"payload_available", "payload_not_available", "topic", "value_template"}
STATE_CLASSES = {"measurement", "measurement_angle", "total", "total_increasing"}
ID = re.compile(r"^[a-zA-Z0-9_-]+$")
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "mqtt.md")


def manual_examples():
    """(leaf, payload) of each example in the commands of docs/mqtt.md's topic table: the code
    spans of a command row that are JSON."""
    examples = []
    with open(MANUAL) as manual:
        for row in manual:
            cells = [cell.strip() for cell in row.split("|")]
            if len(cells) < 4 or cells[2] != "command":
                continue
            leaf = cells[1].strip("`").split("/", 2)[2]
            for span in re.findall(r"`([^`]+)`", cells[3]):
                try:
                    json.loads(span)
                except ValueError:
                    continue
                examples.append((leaf, span))
    return examples


@unittest.skipUnless(MOSQUITTO and paho and shutil.which("mosquitto_pub"), "no broker")
class OneBridge(unittest.TestCase):
    """One bridge with a VISCA camera, yard, on the shared broker."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.broker = Broker(cls.folder.name)
        cls.camera = Simulator(cls.folder.name, "yard")
        cls.bridge = Bridge(cls.folder.name, cls.broker, "north", cls.camera,
                            [("yard", 1)]).wait_started()
        cls.client = Client(cls.broker)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.bridge.close()
        cls.camera.close()
        cls.broker.stop()
        cls.folder.cleanup()

    def new_commands(self, before, count=1, seconds=5):
        return wait_until(lambda: len(self.camera.commands()) >= before + count and
                          self.camera.commands()[before:], seconds=seconds,
                          what="%d frame(s) on the line" % count)

    def test_each_command_reaches_the_line_with_its_frame(self):
        cases = [
            ("move", '{"pan": 1}', [("PANRIGHT", 5)]),
            ("move", '{"pan": -0.5, "tilt": 0.5}', [("MOVEUPLEFT", 3)]),
            ("move", '{"zoom": 1, "timeout_ms": 60000}', [("ZOOMIN", 6)]),
            ("stop", "", [("PANTILTSTOP", 0), ("ZOOMSTOP", 0)]),
            ("home", "{}", [("PANTILTHOME", 0)]),
            ("preset/set", '{"number": 4, "name": "door"}', [("PRESETSET", 4)]),
            ("preset/goto", "4", [("PRESETGOTO", 4)]),
            ("preset/clear", "4", [("PRESETCLEAR", 4)]),
            ("absolute", '{"pan": 90, "tilt": 20}', [("SETABSOLUTEPT", 0)]),
            ("focus", '{"velocity": 1}', [("FOCUSOUT", 1)]),
            ("focus", '{"velocity": 0}', [("FOCUSSTOP", 0)]),
            ("iris", '{"velocity": -1}', [("IRISCLOSE", 1)]),
        ]
        for index, (leaf, payload, expected) in enumerate(cases):
            with self.subTest(leaf=leaf, payload=payload):
                before = len(self.camera.commands())
                sender = publish if index % 2 else (lambda b, t, p: self.client.publish(t, p))
                sender(self.broker, "velandrix/yard/" + leaf, payload)
                frames = self.new_commands(before, len(expected))[:len(expected)]
                self.assertEqual([(f["function"], f["parameter"]) for f in frames], expected)
                self.assertTrue(all(f["accepted"] and f["address"] == 1 for f in frames))
        self.assertIn("yard mqtt-preset-goto - ok [PRESETGOTO 81 01 04 3F 02 03 FF]",
                      self.bridge.text())

    def test_every_example_of_the_manual_is_taken(self):
        examples = manual_examples()
        self.assertGreater(len(examples), 12)
        for leaf, payload in examples:
            with self.subTest(leaf=leaf, payload=payload):
                log = self.bridge.text().count("\n")
                self.client.publish("velandrix/yard/" + leaf, payload)
                line = wait_until(lambda: self.bridge.text().splitlines()[log:], what="a log line")
                # The camera has no zoom range, so {"zoom": 50} is one it cannot take.
                self.assertRegex(line[0], r"yard mqtt-%s - (ok|refused \(not in the definition\))"
                                 % leaf.replace("/", "-"))
        self.client.publish("velandrix/yard/stop", "")

    def test_a_move_stops_at_its_timeout_or_the_default(self):
        before = len(self.camera.commands())
        self.client.publish("velandrix/yard/move", '{"tilt": 0.5, "timeout_ms": 300}')
        frames = self.new_commands(before, 2, seconds=3)
        self.assertEqual([f["function"] for f in frames[:2]], ["TILTUP", "PANTILTSTOP"])
        self.assertAlmostEqual(frames[1]["time"] - frames[0]["time"], 0.3, delta=0.25)
        before = len(self.camera.commands())
        self.client.publish("velandrix/yard/move", '{"pan": 0.2}')  # no timeout_ms: 5 s
        frames = self.new_commands(before, 2, seconds=8)
        self.assertEqual([f["function"] for f in frames[:2]], ["PANRIGHT", "PANTILTSTOP"])
        self.assertAlmostEqual(frames[1]["time"] - frames[0]["time"], 5, delta=0.5)

    def test_the_retained_state_equals_the_simulators(self):
        before = len(self.camera.commands())
        publish(self.broker, "velandrix/yard/move", '{"pan": 1, "tilt": 1, "timeout_ms": 400}')
        self.new_commands(before, 2)  # the move and its stop
        moving = json.loads(wait_until(lambda: next(
            (s for s in self.client.all("velandrix/yard/state")
             if json.loads(s)["moving"]["pan_tilt"]), None), what="a moving state"))
        self.assertEqual(moving["moving"]["zoom"], False)

        def settled():
            state = json.loads(retained(self.broker, "velandrix/yard/state", 1)
                               ["velandrix/yard/state"])
            camera = self.camera.frames()[-1]["state"]
            return (not state["moving"]["pan_tilt"] and state["source"] == "reply" and
                    state["units"]["pan"] == camera["pan"] and
                    state["units"]["tilt"] == camera["tilt"] and state)

        state = wait_until(settled, seconds=8, what="the state to follow the camera")
        self.assertEqual(state["line"], "ok")
        self.assertIsNotNone(state["pan"])

    def test_a_moving_camera_s_state_comes_at_most_once_a_second(self):
        before = len(self.client.all("velandrix/yard/state"))
        start = time.time()
        self.client.publish("velandrix/yard/move", '{"pan": 0.2, "timeout_ms": 2500}')

        def moved_and_stopped():
            states = [json.loads(s) for s in self.client.all("velandrix/yard/state")[before:]]
            flags = [s["moving"]["pan_tilt"] for s in states]
            return True in flags and False in flags[flags.index(True):] and states

        states = wait_until(moved_and_stopped, what="the move and its end")
        moving = [s for s in states if s["moving"]["pan_tilt"]]
        self.assertGreaterEqual(len({s["units"]["pan"] for s in moving}), 2, moving)  # it follows
        self.assertLessEqual(len(moving), (time.time() - start) + 2, moving)

    def test_bad_payloads_are_answered_on_the_error_topic_and_write_nothing(self):
        cases = [
            ("move", "", "give a JSON object"),
            ("move", "not json", "give a JSON object"),
            ("move", '{"pan": 2}', "pan, tilt and zoom are numbers from -1 to 1"),
            ("move", '{"pan": 0.5, "turbo": true}', 'unknown key "turbo"'),
            ("move", '{"pan": 0.5, "timeout_ms": -5}', "timeout_ms must be a whole number"),
            ("preset/goto", "65", "no preset 65 in the definition"),
            ("preset/set", "x", "give a preset number"),
            ("absolute", '{"pan": 1000, "tilt": 0}', "pan must be a number from 0 to"),
            ("focus", '{"velocity": "far"}', "velocity is a number from -1 to 1"),
            ("home", "\x00\xff", "give an empty payload or {}"),
        ]
        before = len(self.camera.commands())
        for leaf, payload, message in cases:
            with self.subTest(leaf=leaf, payload=payload):
                count = len(self.client.all("velandrix/yard/error"))
                self.client.publish("velandrix/yard/" + leaf, payload)
                error = json.loads(wait_until(
                    lambda: self.client.all("velandrix/yard/error")[count:], what="an error")[0])
                self.assertEqual(error["command"], leaf)
                self.assertIn(message, error["error"])
        time.sleep(0.2)
        self.assertEqual(self.camera.commands()[before:], [])
        self.assertEqual(self.bridge.process.poll(), None)
        state = wait_until(lambda: json.loads(self.client.last("velandrix/yard/state"))["error"],
                           what="the error in the state")
        self.assertIn("give an empty payload or {}", state)

    def test_discovery_follows_home_assistants_schema(self):
        configs = retained(self.broker, "homeassistant/#", 17)
        components = {}
        for topic, payload in configs.items():
            prefix, component, node, obj, config = topic.split("/")
            self.assertEqual((prefix, node, config), ("homeassistant", "velandrix_yard", "config"))
            self.assertRegex(obj, ID)
            entity = json.loads(payload)
            allowed, required = SCHEMA[component]
            with self.subTest(topic=topic):
                self.assertEqual(set(entity) - allowed - COMMON_KEYS, set())
                self.assertEqual(required - set(entity), set())
                self.assertRegex(entity["unique_id"], ID)
                self.assertEqual(set(entity["device"]) - DEVICE_KEYS, set())
                self.assertEqual(entity["device"]["identifiers"], ["velandrix_yard"])
                self.assertEqual(entity["device"]["name"], "yard")
                self.assertEqual(entity["availability_mode"], "all")
                for availability in entity["availability"]:
                    self.assertEqual(set(availability) - AVAILABILITY_KEYS, set())
                    self.assertEqual(configs.get(availability["topic"], "online"), "online")
                for key in ("command_topic", "state_topic"):
                    if key in entity:
                        self.assertRegex(entity[key], r"^velandrix/yard/[a-z/_]+$")
                if component == "button":
                    json.loads(entity["payload_press"])  # what the bridge reads
                if component == "sensor":
                    self.assertIn(entity["state_class"], STATE_CLASSES)
                if component == "select":
                    self.assertEqual(entity["options"], [str(n) for n in range(1, 65)])
            components.setdefault(component, []).append(obj)
        self.assertEqual(len(set(entity_id for ids in components.values() for entity_id in ids)),
                         17)
        self.assertEqual(sorted(components), ["binary_sensor", "button", "select", "sensor"])
        self.assertEqual(len(components["button"]), 12)  # 8 directions, zoom in/out, stop, home
        self.assertEqual(retained(self.broker, "velandrix/bridges/#", 2), {
            "velandrix/bridges/north": '{"cameras":["yard"]}',
            "velandrix/bridges/north/availability": "online"})
        # A button's payload moves the camera, briefly.
        left = json.loads(configs["homeassistant/button/velandrix_yard/left/config"])
        before = len(self.camera.commands())
        self.client.publish(left["command_topic"], left["payload_press"])
        self.assertEqual([f["function"] for f in self.new_commands(before, 2)[:2]],
                         ["PANLEFT", "PANTILTSTOP"])

    def test_a_second_bridge_that_claims_a_camera_refuses_to_start(self):
        other = Simulator(self.folder.name, "other")
        try:
            cases = [("south", [("gate", 1), ("yard", 2)],
                      'camera "yard": bridge north serves a camera of this name'),
                     ("north", [("gate", 1)], "a bridge named north is online"),
                     ("west", [("bridges", 1)], 'camera "bridges": the name is taken')]
            for node, cameras, message in cases:
                with self.subTest(node=node):
                    second = Bridge(self.folder.name, self.broker, node, other, cameras)
                    self.assertEqual(second.process.wait(timeout=20), 2)
                    second.close()
                    self.assertIn(message, second.text().splitlines()[-1])
        finally:
            other.close()
        self.assertEqual(retained(self.broker, "velandrix/bridges/north/availability", 1),
                         {"velandrix/bridges/north/availability": "online"})

    def test_a_broker_that_refuses_or_is_not_there_is_one_line_and_exit_1(self):
        other = Simulator(self.folder.name, "anonymous")
        try:
            anonymous = Bridge(self.folder.name, self.broker, "anon", other, [("lone", 1)],
                               username=None)
            nobody = Bridge(self.folder.name, self.broker, "nobody", other, [("lone", 1)],
                            url="mqtt://127.0.0.1:%d" % free_tcp_port())
            for bridge, message in (
                    (anonymous, "the broker refused the connection: Connection Refused: "
                                "not authorised"),
                    (nobody, "cannot connect: Connection refused")):
                with self.subTest(message=message):
                    self.assertEqual(bridge.process.wait(timeout=20), 1)
                    bridge.close()
                    self.assertIn(message, bridge.text().splitlines()[-1])
            self.assertIn("warning: no username", anonymous.text())
        finally:
            other.close()


@unittest.skipUnless(MOSQUITTO and paho and shutil.which("mosquitto_pub"), "no broker")
class LostBroker(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.broker = Broker(self.folder.name)
        self.camera = Simulator(self.folder.name, "dome")

    def tearDown(self):
        self.camera.close()
        self.broker.stop()
        self.folder.cleanup()

    def test_kill_9_of_the_bridge_leaves_its_will(self):
        bridge = Bridge(self.folder.name, self.broker, "east", self.camera,
                        [("dome", 1)]).wait_started()
        client = Client(self.broker, ["velandrix/bridges/#"])
        wait_until(lambda: client.last("velandrix/bridges/east/availability") == "online",
                   what="online")
        bridge.process.send_signal(signal.SIGKILL)
        bridge.process.wait(timeout=5)
        wait_until(lambda: client.last("velandrix/bridges/east/availability") == "offline",
                   what="the will")
        client.close()
        bridge.close()
        self.assertEqual(retained(self.broker, "velandrix/bridges/east/availability", 1),
                         {"velandrix/bridges/east/availability": "offline"})

    def test_a_broker_restart_stops_moving_cameras_and_republishes(self):
        bridge = Bridge(self.folder.name, self.broker, "west", self.camera,
                        [("dome", 1)]).wait_started()
        try:
            publish(self.broker, "velandrix/dome/move", '{"pan": -1, "timeout_ms": 60000}')
            wait_until(lambda: [f for f in self.camera.commands() if f["function"] == "PANLEFT"],
                       what="the move")
            self.broker.stop()
            stop = wait_until(lambda: [f for f in self.camera.commands()
                                       if f["function"] == "PANTILTSTOP"], what="the stop")
            self.assertFalse(stop[0]["state"]["moving"]["pan"])
            self.broker.start()  # no persistence: nothing retained survived
            wait_until(lambda: bridge.text().count("mqtt connected to") == 2, seconds=10,
                       what="the reconnection")
            # availability and state: the two may come back one after the other
            state = wait_until(lambda: both_retained(self.broker, "velandrix/dome/#"),
                               seconds=15, what="the state again")
            self.assertEqual(state["velandrix/dome/availability"], "online")
            # The state once the bridge has read the camera again after the stop.
            wait_until(lambda: not json.loads(retained(self.broker, "velandrix/dome/state", 1,
                                                       seconds=1)["velandrix/dome/state"])
                       ["moving"]["pan_tilt"], what="the retained state still")
            self.assertEqual(len(retained(self.broker, "homeassistant/#", 17)), 17)
            before = len(self.camera.commands())
            publish(self.broker, "velandrix/dome/home", "")  # subscribed again
            wait_until(lambda: self.camera.commands()[before:], what="a command after")
            self.assertIn("lost the connection", bridge.text())
        finally:
            bridge.close()

    def test_a_camera_that_leaves_the_configuration_is_removed(self):
        for cameras in ([("dome", 1), ("porch", 2)], [("dome", 1)]):
            bridge = Bridge(self.folder.name, self.broker, "west", self.camera,
                            cameras).wait_started()
            bridge.close()
        self.assertIn("removed camera porch", bridge.text())
        remaining = retained(self.broker, "#", 1000, seconds=1)
        self.assertFalse([t for t in remaining if "porch" in t], remaining)
        self.assertIn("homeassistant/button/velandrix_dome/left/config", remaining)
        self.assertEqual(remaining["velandrix/dome/availability"], "offline")  # a clean stop


def make_certificates(folder):
    """A CA (ca.pem), a certificate for "localhost" it signed (server.pem, server.key), and a
    CA of no relation (other-ca.pem)."""
    def openssl(*words):
        subprocess.run(["openssl"] + list(words), cwd=folder, check=True, capture_output=True)

    for name in ("ca", "other-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                "-out", name + ".pem", "-days", "2", "-subj", "/CN=velandrix test " + name)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
            "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "names.ext"), "w") as out:
        out.write("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "names.ext")


@unittest.skipUnless(MOSQUITTO and paho and shutil.which("openssl"), "no broker or openssl")
class Tls(unittest.TestCase):
    def test_the_broker_is_verified_against_ca_file_and_its_name(self):
        with tempfile.TemporaryDirectory() as folder:
            make_certificates(folder)
            broker = Broker(folder, tls=True)
            camera = Simulator(folder, "vault")
            try:
                cases = [("localhost", "ca.pem", None),
                         ("localhost", "other-ca.pem", "cannot connect: OpenSSL Error"),
                         ("127.0.0.1", "ca.pem", "host name verification failed")]
                for host, ca, refusal in cases:
                    with self.subTest(host=host, ca=ca):
                        bridge = Bridge(folder, broker, "vault", camera, [("vault", 1)],
                                        url="mqtts://%s:%d" % (host, broker.port),
                                        extra='ca_file = "%s"\n' % os.path.join(folder, ca))
                        try:
                            if refusal:
                                self.assertEqual(bridge.process.wait(timeout=20), 1)
                                self.assertIn(refusal, bridge.text().splitlines()[-1])
                            else:
                                bridge.wait_started()
                        finally:
                            bridge.close()
            finally:
                camera.close()
                broker.stop()


@unittest.skipUnless(MOSQUITTO and paho and shutil.which("mosquitto_pub"), "no broker")
class ManyBridges(unittest.TestCase):
    def test_three_bridges_of_twenty_cameras_each_drive_their_own(self):
        with tempfile.TemporaryDirectory() as folder:
            broker = Broker(folder)
            sites = {}
            try:
                for site in ("a", "b", "c"):
                    camera = Simulator(folder, site, "Pelco_Pelco-D", count=20)
                    names = [("%s%02d" % (site, n), n) for n in range(1, 21)]
                    sites[site] = (camera, Bridge(folder, broker, site, camera, names,
                                                  definition="Pelco_Pelco-D"))
                for camera, bridge in sites.values():
                    bridge.wait_started()
                client = Client(broker, ["velandrix/bridges/#"])
                for site in sites:
                    for n in range(1, 21):
                        client.publish("velandrix/%s%02d/move" % (site, n),
                                       json.dumps({"pan": 1, "timeout_ms": 200}))
                for site, (camera, bridge) in sites.items():
                    def moved():
                        return sorted({f["address"] for f in camera.commands()
                                       if f["function"] == "PANRIGHT" and f["accepted"]})
                    self.assertEqual(wait_until(lambda: len(moved()) == 20 and moved(),
                                                what="site %s's frames" % site),
                                     list(range(1, 21)))
                    self.assertEqual(json.loads(client.last("velandrix/bridges/" + site)),
                                     {"cameras": ["%s%02d" % (site, n) for n in range(1, 21)]})
                client.close()
            finally:
                for camera, bridge in sites.values():
                    bridge.close()
                    camera.close()
                broker.stop()


if __name__ == "__main__":
    if not (MOSQUITTO and paho and shutil.which("mosquitto_pub") and
            shutil.which("mosquitto_passwd")):
        print("skipped: mosquitto, its clients or paho are not installed")
        sys.exit(77)
    unittest.main()
