// Both ONVIF clients from npm (onvif, node-onvif) against a bridge with three cameras (VISCA,
// DynaColor, Pelco-D) in front of `velandrix simulate`: they log in the way video systems do
// (reading the pre-authentication operations first), read the capabilities and profiles of both
// media services, move each camera with the Zoom x=0 that they add to every move, and drive
// the focus and iris modes and the focus through the imaging service; the frames the simulated
// cameras received are checked.
//
//     node clients_test.js VELANDRIX_BINARY WORK_FOLDER
'use strict';

const assert = require('assert');
const { Cam } = require('onvif');
const nodeOnvif = require('node-onvif');
const threeCameras = require('./three_cameras.js');

const [velandrix, work] = process.argv.slice(2);
const children = [];

const fail = threeCameras.failure(children, 90000);

function call(cam, method, options) {
    return new Promise((resolve, reject) => {
        const done = (error, result) => (error ? reject(error) : resolve(result));
        if (options === undefined) {
            cam[method](done);
        } else {
            cam[method](options, done);
        }
    });
}

function connect(port, password) {
    return new Promise((resolve, reject) => {
        const cam = new Cam({ hostname: '127.0.0.1', port, username: 'operator', password,
            timeout: 5000 }, (error) => (error ? reject(error) : resolve(cam)));
    });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The functions of the frames received since `from`, without the position requests, once
// `count` of them have come (the simulator logs a frame a little after the answer), or after
// 2 s.
async function functionsSince(camera, from, count) {
    let names = [];
    for (let waited = 0; waited <= 2000; waited += 20) {
        names = threeCameras.framesReceived(camera.log).slice(from)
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
        'http://127.0.0.1:8080/stage.jpg');
    // VISCA now has a zoom range: an absolute move of pan, tilt and zoom moves all three.
    let from = threeCameras.framesReceived(cameras.stage.log).length;
    await call(stage, 'absoluteMove', { x: 0, y: 0, zoom: 0.5 });
    assert.deepStrictEqual(await functionsSince(cameras.stage, from, 2),
        ['SETABSOLUTEPT', 'SETABSOLUTEZ']);
    // A relative move with Zoom x=0 moves pan and tilt only.
    from = threeCameras.framesReceived(cameras.stage.log).length;
    await call(stage, 'relativeMove', { x: 0.1, y: 0, zoom: 0 });
    assert.deepStrictEqual(await functionsSince(cameras.stage, from, 1), ['SETABSOLUTEPT']);
    // A preset never set is a fault, and nothing goes to the camera.
    const yard = await connect(cameras.yard.port, password);
    from = threeCameras.framesReceived(cameras.yard.log).length;
    await assert.rejects(call(yard, 'gotoPreset', { preset: '5' }), /NoToken|no such preset/);
    await sleep(200);
    assert.deepStrictEqual(await functionsSince(cameras.yard, from, 0), []);
    // Pelco-D has no pan-tilt positions: an absolute pan-tilt alone is the sender's fault, with
    // zoom beside it only zoom moves.
    const lobby = await connect(cameras.lobby.port, password);
    await assert.rejects(call(lobby, 'absoluteMove', { x: 0.5, y: 0.5, onlySendPanTilt: true }),
        /SpaceNotSupported|cannot move/);
    from = threeCameras.framesReceived(cameras.lobby.log).length;
    await call(lobby, 'absoluteMove', { x: 0.5, y: 0.5, zoom: 1 });
    assert.deepStrictEqual(await functionsSince(cameras.lobby, from, 1), ['SETABSOLUTEZ']);
}

// The imaging service with onvif (node-onvif has none): VISCA's focus modes and continuous
// focus, DynaColor's automatic iris.
async function imaging(cameras, password) {
    const stage = await connect(cameras.stage.port, password);
    assert.deepStrictEqual(await call(stage, 'getImagingServiceCapabilities'),
        { ImageStabilization: false, Presets: false, AdaptablePreset: false });
    assert.strictEqual((await call(stage, 'getImagingSettings')).focus.autoFocusMode, 'AUTO');
    let from = threeCameras.framesReceived(cameras.stage.log).length;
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
    assert.strictEqual(threeCameras.framesReceived(cameras.stage.log)[from].parameter, 0);
    const modes = await call(stage, 'getVideoSourceOptions', {});
    assert.deepStrictEqual(modes.focus.autoFocusModes, ['AUTO', 'MANUAL']);
    await assert.rejects(call(stage, 'setImagingSettings', { brightness: 50 }),
        /SettingsInvalid|Brightness/);

    const yard = await connect(cameras.yard.port, password);
    from = threeCameras.framesReceived(cameras.yard.log).length;
    await call(yard, 'setImagingSettings', { exposure: { mode: 'AUTO' } });
    assert.deepStrictEqual(await functionsSince(cameras.yard, from, 1), ['IRISAUTO']);
    assert.strictEqual((await call(yard, 'getImagingSettings')).exposure.mode, 'AUTO');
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
        // node-onvif's moves carry every axis, Zoom x=0 among them.
        const from = threeCameras.framesReceived(camera.log).length;
        await device.ptzMove({ speed: { x: 0.5, y: 0, z: 0 }, timeout: 5 });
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
    await withNodeOnvif(cameras, password);
    for (const camera of Object.values(cameras)) {
        const frames = threeCameras.framesReceived(camera.log);
        assert.ok(frames.every((frame) => frame.accepted), `${camera.definition} accepts every frame`);
    }
    children.forEach((child) => child.kill('SIGTERM'));
    console.log('PASS: both clients log in, read both media services, drive imaging and move the three cameras');
    process.exit(0);
}

main().catch(fail);
