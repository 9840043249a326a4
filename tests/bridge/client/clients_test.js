// Both ONVIF clients from npm (onvif, node-onvif) against a bridge with three cameras (VISCA,
// DynaColor, Pelco-D) in front of `velandrix simulate`: they log in the way video systems do
// (reading the pre-authentication operations first), read the capabilities and profiles of both
// media services, move each camera with the Zoom x=0 that they add to every move, and drive
// the focus and iris modes and the focus through the imaging service, and run an autotracker's
// loop of field-of-view moves on each; the frames and positions the simulated cameras logged
// are checked.
//
//     node clients_test.js VELANDRIX_BINARY WORK_FOLDER
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const { Cam } = require('onvif');
const nodeOnvif = require('node-onvif');
const processes = require('../processes.js');
const threeCameras = require('./three_cameras.js');

const [velandrix, work] = process.argv.slice(2);
const children = [];

const fail = processes.failure(children, 90000);
const { call, sleep } = processes;

function connect(port, password) {
    return new Promise((resolve, reject) => {
        const cam = new Cam({ hostname: '127.0.0.1', port, username: 'operator', password,
            timeout: 5000 }, (error) => (error ? reject(error) : resolve(cam)));
    });
}

// The functions of the frames received since `from`, without the position requests, once
// `count` of them have come (the simulator logs a frame a little after the answer), or after
// 2 s.
async function functionsSince(camera, from, count) {
    let names = [];
    for (let waited = 0; waited <= 2000; waited += 20) {
        names = processes.framesReceived(camera.log).slice(from)
            .map((frame) => frame.function).filter((name) => name !== 'REQUESTABSOLUTEPTZ');
        if (names.length >= count) {
            break;
        }
        await sleep(20);
    }
    return names;
}

async function withOnvif(cameras, password) {
    const stage = await connect(cameras.stage.port, password);
    const capabilities = await call(stage, 'getServiceCapabilities');
    assert.ok(capabilities, 'the device service states its capabilities');
    assert.strictEqual((await call(stage, 'getSnapshotUri', {})).uri,
        'http://127.0.0.1/snapshots/stage.jpg');
    // VISCA now has a zoom range: an absolute move of pan, tilt and zoom moves all three.
    let from = processes.framesReceived(cameras.stage.log).length;
    await call(stage, 'absoluteMove', { x: 0, y: 0, zoom: 0.5 });
    assert.deepStrictEqual(await functionsSince(cameras.stage, from, 2),
        ['SETABSOLUTEPT', 'SETABSOLUTEZ']);
    // A relative move with Zoom x=0 moves pan and tilt only.
    from = processes.framesReceived(cameras.stage.log).length;
    await call(stage, 'relativeMove', { x: 0.1, y: 0, zoom: 0 });
    assert.deepStrictEqual(await functionsSince(cameras.stage, from, 1), ['SETABSOLUTEPT']);
    // A preset never set is a fault, and nothing goes to the camera.
    const yard = await connect(cameras.yard.port, password);
    from = processes.framesReceived(cameras.yard.log).length;
    await assert.rejects(call(yard, 'gotoPreset', { preset: '5' }), /NoToken|no such preset/);
    await sleep(200);
    assert.deepStrictEqual(await functionsSince(cameras.yard, from, 0), []);
    // Pelco-D sets pan and tilt by a command of two frames (4B, 4D) and zoom by one of its own.
    const lobby = await connect(cameras.lobby.port, password);
    from = processes.framesReceived(cameras.lobby.log).length;
    await call(lobby, 'absoluteMove', { x: 0.5, y: 0.5, zoom: 1 });
    assert.deepStrictEqual(await functionsSince(cameras.lobby, from, 3),
        ['SETABSOLUTEPT', 'SETABSOLUTEPT', 'SETABSOLUTEZ']);
}

// The imaging service with onvif (node-onvif has none): VISCA's focus modes and continuous
// focus, DynaColor's automatic iris.
async function imaging(cameras, password) {
    const stage = await connect(cameras.stage.port, password);
    assert.deepStrictEqual(await call(stage, 'getImagingServiceCapabilities'),
        { ImageStabilization: false, Presets: false, AdaptablePreset: false });
    assert.strictEqual((await call(stage, 'getImagingSettings')).focus.autoFocusMode, 'AUTO');
    let from = processes.framesReceived(cameras.stage.log).length;
    await call(stage, 'setImagingSettings', { focus: { autoFocusMode: 'MANUAL' } });
    assert.strictEqual((await call(stage, 'getImagingSettings')).focus.autoFocusMode, 'MANUAL');
    const options = await call(stage, 'imagingGetMoveOptions', {});
    assert.deepStrictEqual([options.continuous.speed.min, options.continuous.speed.max], [-1, 1]);
    await call(stage, 'imagingMove', { continuous: { speed: -0.5 } });
    assert.strictEqual((await call(stage, 'imagingGetStatus', {})).focusStatus20.moveStatus,
        'MOVING');
    await call(stage, 'imagingStop', {});
    assert.strictEqual((await call(stage, 'imagingGetStatus', {})).focusStatus20.moveStatus,
        'IDLE');
    assert.deepStrictEqual(await functionsSince(cameras.stage, from, 3),
        ['FOCUSAUTO', 'FOCUSIN', 'FOCUSSTOP']);
    // FOCUSAUTO 0 is manual focus.
    assert.strictEqual(processes.framesReceived(cameras.stage.log)[from].parameter, 0);
    const modes = await call(stage, 'getVideoSourceOptions', {});
    assert.deepStrictEqual(modes.focus.autoFocusModes, ['AUTO', 'MANUAL']);
    await assert.rejects(call(stage, 'setImagingSettings', { brightness: 50 }),
        /SettingsInvalid|Brightness/);

    const yard = await connect(cameras.yard.port, password);
    from = processes.framesReceived(cameras.yard.log).length;
    await call(yard, 'setImagingSettings', { exposure: { mode: 'AUTO' } });
    assert.deepStrictEqual(await functionsSince(cameras.yard, from, 1), ['IRISAUTO']);
    assert.strictEqual((await call(yard, 'getImagingSettings')).exposure.mode, 'AUTO');
}

const kFovSpace = 'http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov';

// The field of view in degrees at generic zoom z: the focal length, 1 / tan(angle / 2), is
// linear in z between wide and tele.
function fieldOfView(wide, tele, z) {
    const focal = (degrees) => 1 / Math.tan(degrees * Math.PI / 360);
    return Math.atan(1 / (focal(wide) + z * (focal(tele) - focal(wide)))) * 360 / Math.PI;
}

// Polls GetStatus until pan-tilt (and with `zoomToo` the zoom) is IDLE (at most 10 s);
// resolves with the polls it took.
async function untilIdle(cam, zoomToo = false) {
    for (let polls = 1; polls <= 500; ++polls) {
        const status = await call(cam, 'getStatus', {});
        const { panTilt, zoom } = status.moveStatus;
        if (panTilt === 'IDLE' && (!zoomToo || zoom === 'IDLE')) {
            return polls;
        }
        await sleep(20);
    }
    throw new Error('the camera did not become IDLE within 10 s');
}

// The simulated camera's pan and tilt in degrees from its last logged state: by the
// definition's ranges where it has them (velandrix convert), else over the simulator's full turn
// of 65536 units and tilt of 65536 units over 180 degrees.
function simulatedDegrees(camera) {
    const state = processes.framesReceived(camera.log).slice(-1)[0].state;
    if (!camera.ranged) {
        return { pan: state.pan * 360 / 65536, tilt: state.tilt * 180 / 65536 };
    }
    const text = execFileSync(velandrix, ['convert', camera.definition, '--units',
        String(state.pan), String(state.tilt), String(state.zoom)], { encoding: 'utf8' });
    const [pan, tilt] = [/pan (\S+) degrees/, /tilt (\S+) degrees/].map((pattern) =>
        Number(text.match(pattern)[1]));
    return { pan, tilt };
}

// An NVR's autotracker: ten RelativeMoves by a fraction of the picture, each followed by
// GetStatus polls until pan-tilt is IDLE; the camera ends where the field of view at its zoom
// says. Each camera moves absolutely from its position replies, each step's target rounded to a
// device unit from a position that is itself a reading rounded to a unit (so up to a unit a
// step: VISCA's are 0.022 and 0.023 degrees, DynaColor's 0.225 and 0.45, Pelco-D's 0.01).
async function autotracker(cameras, password) {
    const [wideH, wideV, teleH, teleV] = threeCameras.kFieldOfView;
    const loops = [
        { name: 'stage', zoom: 0.5, x: 0.1, y: -0.05, tolerance: [0.23, 0.23] },
        { name: 'yard', zoom: 0, x: 0.5, y: -0.1, tolerance: [2.3, 4.5] },
        { name: 'lobby', zoom: 1, x: 0.5, y: 0.5, tolerance: [0.5, 0.5] },
    ];
    for (const loop of loops) {
        const camera = cameras[loop.name];
        camera.ranged = true;
        const cam = await connect(camera.port, password);
        await call(cam, 'absoluteMove', { x: 0, y: 0, zoom: loop.zoom });
        await untilIdle(cam, true);
        const start = simulatedDegrees(camera);
        const from = processes.framesReceived(camera.log).length;
        for (let move = 0; move < 10; ++move) {
            await call(cam, 'relativeMove', { x: loop.x, y: loop.y, zoom: 0, xyspace: kFovSpace });
            await untilIdle(cam);
        }
        const end = simulatedDegrees(camera);
        const moved = [end.pan - start.pan, end.tilt - start.tilt];
        const expected = [10 * loop.x * fieldOfView(wideH, teleH, loop.zoom) / 2,
            10 * loop.y * fieldOfView(wideV, teleV, loop.zoom) / 2];
        const degrees = (pair) => pair.map((value) => value.toFixed(3)).join(', ');
        console.log(`${loop.name}: moved ${degrees(moved)} degrees, the arithmetic says ` +
            degrees(expected));
        for (const axis of [0, 1]) {
            assert.ok(Math.abs(moved[axis] - expected[axis]) <= loop.tolerance[axis],
                `${loop.name} ${axis ? 'tilt' : 'pan'}: moved ${moved[axis]} degrees, ` +
                `the arithmetic says ${expected[axis]}`);
        }
        const functions = processes.framesReceived(camera.log).slice(from)
            .map((frame) => frame.function).filter((name) => name !== 'REQUESTABSOLUTEPTZ');
        const kinds = new Set(functions);
        if (camera.ranged) {
            assert.deepStrictEqual([...kinds], ['SETABSOLUTEPT'], `${loop.name}: ${functions}`);
        } else {
            assert.deepStrictEqual([...kinds].sort(), ['PANRIGHT', 'PANTILTSTOP', 'TILTUP'],
                `${loop.name}: ${functions}`);
        }
    }
}

async function withNodeOnvif(cameras, password) {
    for (const [name, camera] of Object.entries(cameras)) {
        const device = new nodeOnvif.OnvifDevice({
            xaddr: `http://127.0.0.1:${camera.port}/onvif/device_service`, user: 'operator',
            pass: password });
        const info = await device.init();
        assert.strictEqual(info.SerialNumber, name);
        const token = device.getCurrentProfile().token;
        assert.strictEqual(token, 'profile_1');
        // node-onvif's moves carry every axis, Zoom x=0 among them. Just below full speed each
        // camera sends its top fixed step's bytes (Pelco-D's full speed is its turbo).
        const from = processes.framesReceived(camera.log).length;
        await device.ptzMove({ speed: { x: 0.995, y: 0, z: 0 }, timeout: 5 });
        await device.ptzStop();
        const moved = await functionsSince(camera, from, 2);
        assert.strictEqual(moved[0], 'PANRIGHT', `${name}: ${moved}`);
        const status = await device.services.ptz.getStatus({ ProfileToken: token });
        assert.strictEqual(status.data.GetStatusResponse.PTZStatus.MoveStatus.PanTilt, 'IDLE');
        if (camera.definition !== 'Pelco_Pelco-D') {
            await device.services.ptz.relativeMove({ ProfileToken: token,
                Translation: { x: 0.05, y: 0, z: 0 } });
        }
        const services = await device.services.device.getServices({ IncludeCapability: true });
        const namespaces = services.data.GetServicesResponse.Service.map((service) => service.Namespace);
        assert.ok(namespaces.includes('http://www.onvif.org/ver20/media/wsdl'), String(namespaces));
    }
}

async function main() {
    const { cameras, password } = await threeCameras.start(children, velandrix, work,
        { bridgeArgs: ['--no-discovery'] });
    await withOnvif(cameras, password);
    await imaging(cameras, password);
    await autotracker(cameras, password);
    await withNodeOnvif(cameras, password);
    for (const camera of Object.values(cameras)) {
        const frames = processes.framesReceived(camera.log);
        assert.ok(frames.every((frame) => frame.accepted), `${camera.definition} accepts every frame`);
    }
    children.forEach((child) => child.kill('SIGTERM'));
    console.log('PASS: both clients log in, read both media services, drive imaging, move the '
        + 'three cameras and track by the field of view');
    process.exit(0);
}

main().catch(fail);
