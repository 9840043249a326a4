'use strict';
// A bridge with three cameras, each in front of `velandrix simulate` on a pseudo-terminal: a
// VISCA camera ("stage"), a DynaColor dome ("yard") and a Pelco-D dome ("lobby"), each with the
// user "operator" and the field of view kFieldOfView. `start` resolves once the bridge names every camera's port.

const fs = require('fs');
const path = require('path');
const processes = require('../processes.js');

const kCameras = [
    { name: 'stage', definition: 'Sony_Visca', extra: [] },
    { name: 'yard', definition: 'DynaColor_DynaColor', extra: ['home_preset = 32'] },
    { name: 'lobby', definition: 'Pelco_Pelco-D', extra: [] },
];

// Every camera's field of view in degrees: wide horizontal, vertical, tele horizontal, vertical.
const kFieldOfView = [60, 34, 6, 3.4];

// Resolves with { cameras: { NAME: { port, log } }, password, bridge } once the bridge listens.
// `listen` is the cameras' listening address; `bridgeArgs` are added to `velandrix onvif`.
async function start(children, velandrix, work, { listen = '127.0.0.1', bridgeArgs = [] } = {}) {
    fs.mkdirSync(work, { recursive: true });
    const password = 'clients-test-' + process.pid;
    const cameras = {};
    const lines = [];
    for (const camera of kCameras) {
        const log = path.join(work, camera.name + '.jsonl');
        fs.rmSync(log, { force: true });
        const [, pty] = await processes.start(children, velandrix,
            ['simulate', camera.definition, '--pty', '--log', log], 'stdout', /^(\S+)\n/);
        cameras[camera.name] = { log, definition: camera.definition };
        lines.push('[[camera]]', `name = "${camera.name}"`, `definition = "${camera.definition}"`,
            `port = "${pty}"`, 'onvif_port = 0', `listen = "${listen}"`,
            `stream_uri = "rtsp://127.0.0.1:8554/${camera.name}"`,
            `snapshot_uri = "http://127.0.0.1/snapshots/${camera.name}.jpg"`,
            `fov = [${kFieldOfView.join(', ')}]`, ...camera.extra,
            '[[camera.user]]', 'name = "operator"', 'password_env = "CAMERAS_PASSWORD"', '');
        fs.rmSync(path.join(work, `bridge.toml.${camera.name}.presets`), { force: true });
    }
    const config = path.join(work, 'bridge.toml');
    fs.writeFileSync(config, lines.join('\n'));
    const names = kCameras.map((camera) => camera.name);
    const pattern = new RegExp(names.map((name) =>
        `[^]*${name} listening on http://[0-9.]+:(\\d+)/`).join(''));
    // The cameras are named in the order of the file.
    const match = await processes.start(children, velandrix,
        ['onvif', '--config', config, ...bridgeArgs], 'stderr', pattern,
        { CAMERAS_PASSWORD: password });
    names.forEach((name, index) => { cameras[name].port = Number(match[index + 1]); });
    return { cameras, password };
}

module.exports = { start, kCameras, kFieldOfView };
