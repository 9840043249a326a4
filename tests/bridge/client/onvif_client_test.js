// A widely used ONVIF client against `velandrix onvif` in front of `velandrix simulate` on a
// pseudo-terminal: it connects with a user and password, reads the profiles, moves
// continuously and stops, moves absolutely, reads the status, stores and recalls a preset and
// goes home (and moves relatively); then the frames the simulated camera received are checked.
//
//     node onvif_client_test.js VELANDRIX_BINARY WORK_FOLDER
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const processes = require('../processes.js');
const { Cam } = require('onvif');

const [velandrix, work] = process.argv.slice(2);
const password = 'client-test-' + process.pid;
const children = [];

const fail = processes.failure(children, 60000);
const { call, framesReceived, sleep } = processes;

// Starts velandrix and resolves with the first match of `pattern` in what it writes to `stream`.
function start(args, stream, pattern, env) {
    return processes.start(children, velandrix, args, stream, pattern, env);
}

function connect(port) {
    return new Promise((resolve, reject) => {
        const cam = new Cam({ hostname: '127.0.0.1', port, username: 'operator', password, timeout: 5000 },
            (error) => (error ? reject(error) : resolve(cam)));
    });
}

// The status once two readings a little apart agree: the camera has reached its target.
async function settledStatus(cam) {
    let last = await call(cam, 'getStatus', {});
    for (let i = 0; i < 50; i++) {
        await sleep(100);
        const status = await call(cam, 'getStatus', {});
        if (JSON.stringify(status.position) === JSON.stringify(last.position)) {
            return status;
        }
        last = status;
    }
    throw new Error('the camera did not settle: ' + JSON.stringify(last.position));
}

function frameNames(frames) {
    return frames.map((frame) => `${frame.function} ${frame.parameter}`);
}

// How many of `expected` come in order among `names`, others in between.
function inOrder(names, expected) {
    let at = 0;
    for (const name of names) {
        at += name === expected[at] ? 1 : 0;
    }
    return at;
}

// The frames received once the expected ones are all in the log, or at the bound those that are:
// the simulator logs a frame after the bridge has answered the request that sent it.
async function framesOnceReceived(logFile, expected) {
    const deadline = Date.now() + 10000;
    let frames = framesReceived(logFile);
    while (inOrder(frameNames(frames), expected) < expected.length && Date.now() < deadline) {
        await sleep(50);
        frames = framesReceived(logFile);
    }
    return frames;
}

async function main() {
    fs.mkdirSync(work, { recursive: true });
    const simulatorLog = path.join(work, 'camera.jsonl');
    const [, pty] = await start(['simulate', 'DynaColor_DynaColor', '--pty', '--log', simulatorLog],
        'stdout', /^(\S+)\n/);
    const config = path.join(work, 'bridge.toml');
    fs.writeFileSync(config, [
        '[[camera]]', 'name = "yard"', 'definition = "DynaColor_DynaColor"', `port = "${pty}"`,
        'onvif_port = 0', 'home_preset = 32', 'stream_uri = "rtsp://127.0.0.1:8554/yard"',
        '[[camera.user]]', 'name = "operator"', 'password_env = "YARD_PASSWORD"', ''].join('\n'));
    fs.rmSync(config + '.yard.presets', { force: true });
    const [, port] = await start(['onvif', '--config', config, '--no-discovery'], 'stderr',
        /listening on http:\/\/127\.0\.0\.1:(\d+)\//, { YARD_PASSWORD: password });

    const cam = await connect(Number(port));
    assert.strictEqual(cam.profiles.length, 1);
    assert.strictEqual(cam.activeSource.ptz.token, 'ptz_config_1');
    const uri = await call(cam, 'getStreamUri', { protocol: 'RTSP' });
    assert.strictEqual(uri.uri, 'rtsp://127.0.0.1:8554/yard');
    const nodes = await call(cam, 'getNodes');
    const spaces = nodes.ptz_node_1.supportedPTZSpaces;
    assert.ok(spaces.absolutePanTiltPositionSpace && spaces.continuousPanTiltVelocitySpace);

    await call(cam, 'continuousMove', { x: -1, y: 0, zoom: 0 });
    assert.strictEqual((await call(cam, 'getStatus', {})).moveStatus.panTilt, 'MOVING');
    await call(cam, 'stop', { panTilt: true, zoom: true });
    await call(cam, 'absoluteMove', { x: 0, y: 0, zoom: 0.5 });
    const status = await settledStatus(cam);
    assert.strictEqual(status.moveStatus.panTilt, 'IDLE');
    for (const value of [status.position.x, status.position.y, status.position.zoom]) {
        assert.ok(value >= -1 && value <= 1, `position ${JSON.stringify(status.position)}`);
    }
    await call(cam, 'relativeMove', { x: -0.5, y: 0.25 });
    await call(cam, 'setPreset', { presetName: 'gate' });
    const presets = await call(cam, 'getPresets', {});
    assert.ok(presets.gate, `presets ${JSON.stringify(presets)}`);
    await call(cam, 'gotoPreset', { preset: presets.gate });
    await call(cam, 'gotoHomePosition', {});

    const expected = ['PANLEFT 5', 'PANLEFT 0', 'SETABSOLUTEPTZ 0', 'SETABSOLUTEPT 0',
        `PRESETSET ${presets.gate}`,
        `PRESETGOTO ${presets.gate}`, 'PRESETGOTO 32'];
    const frames = await framesOnceReceived(simulatorLog, expected);
    const names = frameNames(frames);
    assert.strictEqual(inOrder(names, expected), expected.length,
        `frames in order ${expected} among ${names}`);
    assert.ok(frames.every((frame) => frame.accepted), 'every frame is one the camera accepts');
    assert.ok(names.includes('REQUESTABSOLUTEPTZ 0'), 'the status asked the camera');
    // x 0 and y 0 are the middles of the ranges: pan 1..1600 and tilt 23..223.
    const absolute = frames.find((frame) => frame.function === 'SETABSOLUTEPTZ');
    assert.ok(Math.abs(absolute.target.pan - 800.5) <= 1, JSON.stringify(absolute.target));
    assert.ok(Math.abs(absolute.target.tilt - 123) <= 1, JSON.stringify(absolute.target));
    // The relative move starts from the position the camera replied: x -0.5 is a quarter of
    // the pan range, y 0.25 an eighth of the tilt range; its Zoom x=0 leaves zoom alone.
    const relative = frames.find((frame) => frame.function === 'SETABSOLUTEPT');
    assert.ok(Math.abs(absolute.target.pan - 400 - relative.target.pan) <= 2,
        JSON.stringify(relative.target));
    assert.ok(Math.abs(absolute.target.tilt + 25 - relative.target.tilt) <= 2,
        JSON.stringify(relative.target));
    children.forEach((child) => child.kill('SIGTERM'));
    console.log('PASS: profiles, continuous move and stop, absolute and relative moves, status, presets, home');
    process.exit(0);
}

main().catch(fail);
