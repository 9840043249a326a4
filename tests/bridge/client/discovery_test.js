// Multicast discovery as video systems do it, with both ONVIF clients from npm, against a bridge
// with three cameras listening on every address: each client finds every camera, once, at an
// address it can reach (never 0.0.0.0). Run only inside a network namespace of its own with only
// a loopback interface (run_discovery_test.sh makes one), since it probes 239.255.255.250:3702.
//
//     node discovery_test.js VELANDRIX_BINARY WORK_FOLDER
'use strict';

const assert = require('assert');
const { Discovery } = require('onvif');
const nodeOnvif = require('node-onvif');
const processes = require('../processes.js');
const threeCameras = require('./three_cameras.js');

const [velandrix, work] = process.argv.slice(2);
const children = [];

const fail = processes.failure(children, 60000);

function probeWithOnvif() {
    return new Promise((resolve, reject) => {
        Discovery.probe({ timeout: 1000, resolve: false }, (errors, matches) =>
            (errors ? reject(errors[0]) : resolve(matches)));
    });
}

// The device service addresses found, by endpoint reference.
function byEndpoint(entries) {
    const found = {};
    for (const entry of entries) {
        assert.ok(!found[entry.urn], `${entry.urn} found twice`);
        found[entry.urn] = entry.xaddrs;
    }
    return found;
}

async function main() {
    const { cameras } = await threeCameras.start(children, velandrix, work, { listen: '0.0.0.0' });
    const expected = Object.values(cameras)
        .map((camera) => `http://127.0.0.1:${camera.port}/onvif/device_service`).sort();

    // The bridge names its ports before discovery listens: probe again until the cameras answer.
    let onvifMatches = [];
    for (let attempt = 0; attempt < 10 && onvifMatches.length < expected.length; attempt++) {
        onvifMatches = (await probeWithOnvif()).map((match) => ({
            urn: match.probeMatches.probeMatch.endpointReference.address,
            xaddrs: match.probeMatches.probeMatch.XAddrs,
        }));
    }
    const nodeOnvifMatches = (await nodeOnvif.startProbe()).map((device) => ({
        urn: device.urn, xaddrs: device.xaddrs.join(' '),
    }));
    for (const [client, matches] of [['onvif', onvifMatches], ['node-onvif', nodeOnvifMatches]]) {
        const found = byEndpoint(matches);
        assert.deepStrictEqual(Object.values(found).sort(), expected,
            `${client} finds every camera at the address of the interface it probed on`);
    }
    children.forEach((child) => child.kill('SIGTERM'));
    console.log('PASS: both clients discover the three cameras by multicast');
    process.exit(0);
}

main().catch(fail);
