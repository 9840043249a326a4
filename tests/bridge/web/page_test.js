// The operator page in Debian's headless Chromium (puppeteer-core), against `velandrix onvif`
// in front of two `velandrix simulate` cameras on pseudo-terminals, all on 127.0.0.1: logging
// in, the cards showing only what each definition supports, home, holding the pad, the keyboard and
// a touch on zoom, storing and recalling a preset (with a name that would be markup), the
// position after an absolute move against the simulator's state, the stop when the browser
// dies with the pad held; then the API's refusals without a session or a CSRF token, and the
// stops at logout and when a session goes silent.
// Screenshots at phone and desktop sizes are left in the work folder.
//
//     node page_test.js VELANDRIX_BINARY WORK_FOLDER
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const processes = require('../processes.js');
const puppeteer = require('puppeteer-core');

const [velandrix, work] = process.argv.slice(2);
const password = 'page-test-' + process.pid;
const children = [];
let browser = null;
let profile = null;

const SKIP = 77;

setTimeout(() => fail(new Error('the test took longer than 90 s')), 90000).unref();

function cleanUp() {
    children.forEach((child) => child.kill('SIGTERM'));
    if (browser) {
        browser.process()?.kill('SIGKILL');
    }
    if (profile) {
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

function fail(error) {
    console.error('FAIL:', error && error.stack ? error.stack : error);
    cleanUp();
    process.exit(1);
}

// Chromium from CHROMIUM, else the first of its usual names on PATH; never a download.
function findChromium() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    return null;
}

// Starts velandrix and resolves with the first match of `pattern` in what it writes to `stream`.
function start(args, stream, pattern, env) {
    return processes.start(children, velandrix, args, stream, pattern, env);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function frames(logFile) {
    return fs.readFileSync(logFile, 'utf8').split('\n').filter((line) => line.trim())
        .map((line) => JSON.parse(line)).filter((frame) => frame.kind !== 'request');
}

// Waits until `check` returns something other than undefined, or fails after `ms`.
async function until(what, check, ms = 5000) {
    const end = Date.now() + ms;
    for (;;) {
        const result = await check();
        if (result !== undefined && result !== false) {
            return result;
        }
        if (Date.now() > end) {
            throw new Error('timed out waiting for ' + what);
        }
        await sleep(50);
    }
}

// The first frame of `fn` with a parameter that `test` accepts, at or after index `from`.
function findFrame(list, fn, test, from = 0) {
    const index = list.findIndex((frame, i) => i >= from && frame.function === fn && test(frame.parameter));
    return index < 0 ? undefined : index;
}

async function startBridge() {
    const yardLog = path.join(work, 'yard.jsonl');
    const gateLog = path.join(work, 'gate.jsonl');
    const [, yardPty] = await start(['simulate', 'DynaColor_DynaColor', '--pty', '--log', yardLog],
        'stdout', /^(\S+)\n/);
    const [, gatePty] = await start(['simulate', 'PELCO_PELCO-D', '--pty', '--log', gateLog],
        'stdout', /^(\S+)\n/);
    const config = path.join(work, 'bridge.toml');
    const user = ['[[camera.user]]', 'name = "operator"', 'password_env = "PAGE_PASSWORD"'];
    fs.writeFileSync(config, [
        '[web]', 'port = 0',
        '[[camera]]', 'name = "yard"', 'definition = "DynaColor_DynaColor"', `port = "${yardPty}"`,
        'onvif_port = 0', `state_file = "${path.join(work, 'yard.presets')}"`, ...user,
        '[[camera]]', 'name = "gate"', 'definition = "PELCO_PELCO-D"', `port = "${gatePty}"`,
        'onvif_port = 0', 'home_preset = 32', `state_file = "${path.join(work, 'gate.presets')}"`, ...user,
        ''].join('\n'));
    const bridgeLog = path.join(work, 'bridge.log');
    const [, port] = await start(['onvif', '--config', config, '--no-discovery', '--log-frames'],
        'stderr', /page listening on http:\/\/127\.0\.0\.1:(\d+)\//, { PAGE_PASSWORD: password });
    children[children.length - 1].stderr.pipe(fs.createWriteStream(bridgeLog));
    return { base: `http://127.0.0.1:${port}`, yardLog, gateLog, bridgeLog };
}

async function launch(chromium) {
    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velandrix-page-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) {
        args.push('--no-sandbox');
    }
    browser = await puppeteer.launch({ executablePath: chromium, headless: false, args, timeout: 20000 });
    return browser;
}

async function logIn(page, base) {
    await page.goto(base + '/', { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('#login:not([hidden])');
    await page.type('#login input[name=user]', 'operator');
    await page.type('#login input[name=password]', password);
    await page.click('#login button[type=submit]');
    await page.waitForSelector('[data-camera="yard"] [data-control="pad"]');
    await page.waitForSelector('[data-camera="gate"]');
}

// Each card shows the controls of what its definition supports, and no others.
async function checkControls(page, base) {
    const cameras = await page.evaluate(async () => (await fetch('/api/cameras')).json());
    assert.deepStrictEqual(cameras.map((camera) => camera.name).sort(), ['gate', 'yard']);
    const controls = { panTilt: 'pad', zoom: 'zoom-in', focus: 'focus-far', iris: 'iris-open',
        presets: 'preset-store', home: 'home' };
    for (const camera of cameras) {
        for (const [feature, control] of Object.entries(controls)) {
            const shown = await page.$(`[data-camera="${camera.name}"] [data-control="${control}"]`);
            assert.strictEqual(Boolean(shown), camera.supports[feature], `${camera.name} ${control}`);
        }
    }
    assert.notDeepStrictEqual(cameras[0].supports, cameras[1].supports, 'two kinds of camera');
}

// The gate's home is its preset 32.
async function home(page, log) {
    await page.click('[data-camera="gate"] [data-control="home"]');
    await until('PRESETGOTO 32', () => findFrame(frames(log), 'PRESETGOTO', (p) => p === 32) !== undefined);
}

async function holdPadLeft(page, log) {
    const pad = await page.$('[data-camera="yard"] [data-control="pad"]');
    const box = await pad.boundingBox();
    const before = frames(log).length;
    await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
    await page.mouse.down();
    await sleep(500);
    await page.mouse.up();
    const [move, stop] = await until('PANLEFT and its stop', () => {
        const list = frames(log);
        const moveAt = findFrame(list, 'PANLEFT', (p) => p > 0, before);
        const stopAt = moveAt === undefined ? undefined : findFrame(list, 'PANLEFT', (p) => p === 0, moveAt);
        return stopAt === undefined ? undefined : [list[moveAt], list[stopAt]];
    });
    assert.ok(stop.time - move.time >= 0.4, `the pad was held ${stop.time - move.time} s`);
    assert.ok(move.accepted && stop.accepted);
}

async function arrowKey(page, log) {
    const before = frames(log).length;
    await page.focus('[data-camera="yard"] [data-control="pad"]');
    await page.keyboard.down('ArrowUp');
    await sleep(300);
    await page.keyboard.up('ArrowUp');
    await until('TILTUP and its stop', () => {
        const list = frames(log);
        const moveAt = findFrame(list, 'TILTUP', (p) => p > 0, before);
        return moveAt !== undefined && findFrame(list, 'TILTUP', (p) => p === 0, moveAt) !== undefined;
    });
}

async function api(page, method, url, body) {
    return page.evaluate(async (method, url, body) => {
        const session = await (await fetch('/api/session')).json();
        const response = await fetch(url, {
            method, body: JSON.stringify(body),
            headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': session.csrf },
        });
        return response.status;
    }, method, url, body);
}

function lastState(log) {
    const lines = fs.readFileSync(log, 'utf8').split('\n').filter((line) => line.trim());
    return JSON.parse(lines[lines.length - 1]).state;
}

// The readout's units once they agree with the simulated camera's, which has stopped moving.
async function positionMatches(page, log, ms = 8000) {
    return until('the readout to match the camera', async () => {
        const shown = await page.$$eval('[data-camera="yard"] [data-control="position"] [data-units]',
            (spans) => Object.fromEntries(spans.map((span) => [span.dataset.axis, Number(span.dataset.units)])));
        const state = lastState(log);
        const still = !state.moving.pan && !state.moving.tilt && !state.moving.zoom;
        return still && shown.pan === state.pan && shown.tilt === state.tilt && shown.zoom === state.zoom
            ? shown : undefined;
    }, ms);
}

async function presets(page, log) {
    const card = '[data-camera="yard"]';
    assert.strictEqual(await api(page, 'POST', '/api/cameras/yard/absolute', { pan: 90, tilt: 30 }), 204);
    const stored = await positionMatches(page, log);
    const name = '<b>Gate</b> & "door"';
    await page.$eval(`${card} [data-control="preset-number"]`, (input) => { input.value = '3'; });
    await page.type(`${card} [data-control="preset-name"]`, name);
    await page.click(`${card} [data-control="preset-store"]`);
    const label = await page.waitForSelector(`${card} [data-control="preset"][data-number="3"]`);
    assert.strictEqual(await label.evaluate((node) => node.textContent), '3 ' + name);
    assert.strictEqual(await page.$(`${card} [data-control="preset-list"] b`), null, 'a name is no markup');
    assert.strictEqual(await api(page, 'POST', '/api/cameras/yard/absolute', { pan: 200, tilt: 10 }), 204);
    await until('the camera to leave the preset', () => lastState(log).pan !== stored.pan || undefined);
    await positionMatches(page, log);
    await page.click(`${card} [data-control="preset-goto"]`);
    const recalled = await positionMatches(page, log);
    assert.deepStrictEqual(recalled, stored);
    const list = frames(log);
    assert.ok(findFrame(list, 'PRESETSET', (p) => p === 3) !== undefined);
    assert.ok(findFrame(list, 'PRESETGOTO', (p) => p === 3) !== undefined);
}

// The speed slider scales the pad: the same point of the pad at a fifth of full speed sends a
// slower PANLEFT than at full speed; while the pad is held it shows so, and the card says what
// moves.
async function speedAndMoving(page, log) {
    const card = '[data-camera="yard"]';
    const pad = await page.$(`${card} [data-control="pad"]`);
    const box = await pad.boundingBox();
    const speeds = [];
    for (const speed of ['0.2', '1']) {
        await page.$eval(`${card} [data-control="speed"]`, (slider, value) => {
            slider.value = value;
            slider.dispatchEvent(new Event('input'));
        }, speed);
        const before = frames(log).length;
        await page.mouse.move(box.x + box.width * 0.05, box.y + box.height / 2);
        await page.mouse.down();
        await until('the pad to show the move', () => pad.evaluate((node) => node.classList.contains('active')));
        await until('the card to say it moves', async () =>
            (await page.$eval(`${card} [data-control="moving"]`, (node) => node.textContent)) === 'moving: pan and tilt');
        await page.mouse.up();
        const at = await until('PANLEFT and its stop', () => {
            const list = frames(log);
            const moveAt = findFrame(list, 'PANLEFT', (p) => p > 0, before);
            return moveAt !== undefined && findFrame(list, 'PANLEFT', (p) => p === 0, moveAt) !== undefined
                ? moveAt : undefined;
        });
        speeds.push(frames(log)[at].parameter);
        await until('the card to say it is still', async () =>
            (await page.$eval(`${card} [data-control="moving"]`, (node) => node.textContent)) === 'still');
    }
    assert.ok(speeds[0] < speeds[1], `PANLEFT at a fifth of full speed and at full speed: ${speeds}`);
    assert.strictEqual(await pad.evaluate((node) => node.classList.contains('active')), false);
}

// The pad moves at the camera's own speed resolution: on Pelco-D (pan speeds 00 to 3F) two
// points of the pad, each held and released, reach the simulator with two different pan speed
// bytes, each in proportion to the point's distance from the centre, and the slider at a half
// halves them.
async function padResolution(page, log) {
    const card = '[data-camera="gate"]';
    const pad = await page.$(`${card} [data-control="pad"]`);
    const box = await pad.boundingBox();
    const panSpeed = async (speed, x) => {
        await page.$eval(`${card} [data-control="speed"]`, (slider, value) => {
            slider.value = value;
            slider.dispatchEvent(new Event('input'));
        }, speed);
        const before = frames(log).length;
        await page.mouse.move(box.x + box.width * x, box.y + box.height / 2);
        await page.mouse.down();
        await until('the pad to show the move', () => pad.evaluate((node) => node.classList.contains('active')));
        await page.mouse.up();
        const at = await until('PANLEFT and its stop', () => {
            const list = frames(log);
            const moveAt = list.findIndex((frame, i) => i >= before && frame.function === 'PANLEFT');
            return moveAt >= 0 && findFrame(list, 'PANTILTSTOP', () => true, moveAt) !== undefined
                ? moveAt : undefined;
        });
        return parseInt(frames(log)[at].bytes.split(' ')[4], 16);
    };
    // Pan -0.4 and -0.9 of full speed: 0x3F times each, rounded.
    const near = await panSpeed('1', 0.3);
    const far = await panSpeed('1', 0.05);
    const halved = await panSpeed('0.5', 0.05);
    assert.ok(near < far, `pan speed bytes ${near} and ${far}`);
    assert.ok(Math.abs(near - 0.4 * 63) <= 1.5 && Math.abs(far - 0.9 * 63) <= 1.5, `pan speed bytes ${near} and ${far}`);
    assert.ok(Math.abs(halved - 0.45 * 63) <= 1.5, `pan speed byte at half speed ${halved}`);
}

// A typed position goes to the camera as an absolute move; the readout shows where it went.
async function typedPosition(page, log) {
    const card = '[data-camera="yard"]';
    await page.$eval(`${card} [data-control="goto-pan"]`, (input) => { input.value = ''; });
    await page.type(`${card} [data-control="goto-pan"]`, '120');
    await page.type(`${card} [data-control="goto-tilt"]`, '20');
    const events = () => fs.readFileSync(log, 'utf8').split('\n').filter((line) => line.trim())
        .map((line) => JSON.parse(line));
    const before = events().length;
    await page.click(`${card} [data-control="goto"]`);
    const moved = await until('the absolute move',
        () => events().slice(before).find((event) => event.function === 'SETABSOLUTEPT'));
    // DynaColor: pan 1..1600 over 360 degrees, tilt 23..223 over 90.
    assert.ok(Math.abs(moved.target.pan - (1 + 120 * 1599 / 360)) <= 1, JSON.stringify(moved.target));
    const shown = await positionMatches(page, log);
    assert.strictEqual(shown.pan, moved.target.pan);
    assert.strictEqual(shown.tilt, moved.target.tilt);
}

// The frames list holds what the page's actions wrote, each with its time, however many position
// requests the status sent meanwhile; the requests are counted below it. The name of a preset
// stands beside Store, the zoom readout on one line, the line's state in words.
async function cardDetails(page) {
    const card = '[data-camera="yard"]';
    await until('the position requests to be counted', async () => {
        const text = await page.$eval(`${card} [data-control="requests"]`, (node) => node.textContent);
        const asked = Number((/position asked (\d+)/.exec(text) || [])[1]);
        return asked > 16 || undefined;  // more than the frames the bridge's actions keep
    }, 30000);
    const items = await page.$$eval(`${card} [data-control="frames"] li`, (list) =>
        list.map((item) => [item.dataset.function, item.querySelector('time').textContent]));
    assert.ok(items.length > 0);
    assert.ok(items.some(([fn]) => fn === 'PANLEFT'), `the moves are listed: ${JSON.stringify(items)}`);
    for (const [fn, time] of items) {
        assert.notStrictEqual(fn, 'REQUESTABSOLUTEPTZ');
        assert.match(time, /^\d\d:\d\d:\d\d(\.\d{3})?$/);
    }
    const beside = await page.$eval(`${card} [data-control="preset-name"]`,
        (input) => input.nextElementSibling && input.nextElementSibling.dataset.control);
    assert.strictEqual(beside, 'preset-store');
    const [panTop, zoomTop, zoomLines] = await page.$eval(`${card} [data-control="position"]`, (node) => [
        node.querySelector('[data-axis="pan"]').getBoundingClientRect().top,
        node.querySelector('[data-axis="zoom"]').getBoundingClientRect().top,
        node.querySelector('[data-axis="zoom"]').getClientRects().length]);
    assert.strictEqual(zoomLines, 1, 'the zoom readout is in one piece');
    assert.strictEqual(zoomTop, panTop, 'the zoom readout is on the line of pan and tilt');
    assert.strictEqual(await page.$eval(`${card} [data-control="line"]`, (node) => node.textContent),
        'serial line: working');
}

async function touchZoom(page, log) {
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForSelector('[data-camera="yard"] [data-control="zoom-in"]');
    const box = await (await page.$('[data-camera="yard"] [data-control="zoom-in"]')).boundingBox();
    const before = frames(log).length;
    await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
    await sleep(300);
    await page.touchscreen.touchEnd();
    await until('ZOOMIN and ZOOMSTOP', () => {
        const list = frames(log);
        const moveAt = findFrame(list, 'ZOOMIN', (p) => p > 0, before);
        return moveAt !== undefined && findFrame(list, 'ZOOMSTOP', () => true, moveAt) !== undefined;
    });
}

async function screenshots(page) {
    await page.waitForSelector('[data-camera="yard"] [data-control="frames"] li[data-function="ZOOMIN"]');
    await page.screenshot({ path: path.join(work, 'page-phone.png'), fullPage: true });
    await page.screenshot({ path: path.join(work, 'page-phone-390x844.png') });
    await page.setViewport({ width: 1280, height: 800 });
    await sleep(200);
    await page.screenshot({ path: path.join(work, 'page-desktop.png') });
}

// A browser that dies while the pad is held sends no stop; its events stream drops, and the
// bridge stops the camera once the session has been silent for 2 s.
async function deadBrowserStops(page, bridge) {
    const pad = await page.$('[data-camera="yard"] [data-control="pad"]');
    const box = await pad.boundingBox();
    const before = frames(bridge.yardLog).length;
    await page.mouse.move(box.x + box.width * 0.9, box.y + box.height / 2);
    await page.mouse.down();
    const moveAt = await until('PANRIGHT', () => findFrame(frames(bridge.yardLog), 'PANRIGHT', (p) => p > 0, before));
    browser.process().kill('SIGKILL');
    browser = null;
    const killed = Date.now();
    await until('the stop after the stream dropped', () =>
        findFrame(frames(bridge.yardLog), 'PANRIGHT', (p) => p === 0, moveAt), 6000);
    const waited = Date.now() - killed;
    assert.ok(waited >= 900 && waited < 4500, `stopped ${waited} ms after the browser died`);
    await until('the log to say why', () =>
        fs.readFileSync(bridge.bridgeLog, 'utf8').includes('yard stopped: the page that moved it'));
}

// Outside the browser: the page's policy, what requests without a session or a CSRF token get,
// and the stops that logout and a silent session bring.
async function refusals(base, log) {
    const post = (url, body, headers = {}) => fetch(base + url, {
        method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json', ...headers },
    });
    const policy = (await fetch(base + '/')).headers.get('content-security-policy');
    assert.match(policy, /script-src 'self'/);
    assert.doesNotMatch(policy, /unsafe-inline|unsafe-eval|\*/);
    assert.strictEqual((await fetch(base + '/api/cameras')).status, 401);
    assert.strictEqual((await fetch(base + '/api/events')).status, 401);
    assert.strictEqual((await post('/api/cameras/yard/move', { pan: 1 })).status, 401);
    assert.strictEqual((await post('/api/login', { user: 'operator', password: 'wrong' })).status, 401);
    const login = await post('/api/login', { user: 'operator', password });
    assert.strictEqual(login.status, 200);
    const { csrf } = await login.json();
    const cookie = login.headers.get('set-cookie').split(';')[0];
    assert.match(login.headers.get('set-cookie'), /HttpOnly/);
    assert.match(login.headers.get('set-cookie'), /SameSite=Strict/);
    assert.strictEqual((await post('/api/cameras/yard/move', { pan: 1 }, { Cookie: cookie })).status, 403);
    assert.strictEqual((await post('/api/cameras/yard/move', { pan: 1 },
        { Cookie: cookie, 'X-CSRF-Token': 'f'.repeat(64) })).status, 403);
    const session = { Cookie: cookie, 'X-CSRF-Token': csrf };

    // A session that moves without an events stream is silent: the move stops after 2 s.
    let before = frames(log).length;
    assert.strictEqual((await post('/api/cameras/yard/move', { pan: -1 }, session)).status, 204);
    const moved = Date.now();
    await until('the watchdog stop', () => {
        const list = frames(log);
        const at = findFrame(list, 'PANLEFT', (p) => p > 0, before);
        return at !== undefined && findFrame(list, 'PANLEFT', (p) => p === 0, at) !== undefined;
    }, 6000);
    const waited = Date.now() - moved;
    assert.ok(waited >= 1900, `stopped after ${waited} ms`);

    // Logout stops at once.
    before = frames(log).length;
    assert.strictEqual((await post('/api/cameras/yard/move', { tilt: 1 }, session)).status, 204);
    assert.strictEqual((await post('/api/logout', {}, session)).status, 204);
    await until('the logout stop', () => {
        const list = frames(log);
        const at = findFrame(list, 'TILTUP', (p) => p > 0, before);
        return at !== undefined && findFrame(list, 'TILTUP', (p) => p === 0, at) !== undefined;
    }, 1500);
    assert.strictEqual((await fetch(base + '/api/cameras', { headers: { Cookie: cookie } })).status, 401);
}

async function main() {
    const chromium = findChromium();
    if (!chromium) {
        console.log('chromium is missing: the page test is skipped');
        process.exit(SKIP);
    }
    fs.mkdirSync(work, { recursive: true });
    const bridge = await startBridge();
    const page = await (await launch(chromium)).newPage();
    const problems = [];
    page.on('console', (message) => {
        // The page asks for its session before the login, and is refused.
        if (message.type() === 'error' && !/status of 401/.test(message.text())) {
            problems.push(message.text());
        }
    });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.setViewport({ width: 1280, height: 800 });
    await logIn(page, bridge.base);
    await checkControls(page, bridge.base);
    await home(page, bridge.gateLog);
    await holdPadLeft(page, bridge.yardLog);
    await arrowKey(page, bridge.yardLog);
    await presets(page, bridge.yardLog);
    await speedAndMoving(page, bridge.yardLog);
    await padResolution(page, bridge.gateLog);
    await typedPosition(page, bridge.yardLog);
    await cardDetails(page);
    await touchZoom(page, bridge.yardLog);
    await screenshots(page);
    assert.deepStrictEqual(problems, [], 'the page reported errors (a CSP violation among them?)');
    await deadBrowserStops(page, bridge);
    await refusals(bridge.base, bridge.yardLog);
    assert.ok(!fs.readFileSync(bridge.bridgeLog, 'utf8').includes(password), 'the password is in the log');
    cleanUp();
    console.log('ok: the page test passed');
}

main().catch(fail);
