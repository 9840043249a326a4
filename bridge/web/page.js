// The operator's page: a card per camera with hold-to-move controls and their speed, a typed
// position, presets, the live position, what moves, and the frames the page's actions wrote, over
// the bridge's JSON API. The DOM is built with textContent only: no
// text from the bridge is ever parsed as HTML.
'use strict';

(() => {
    // The slider's fraction of full speed: the camera's speed bytes in proportion to it.
    const SLOWEST = 0.05;
    const SPEED_STEP = 0.05;
    const DEAD_ZONE = 0.12;
    const FRAMES_SHOWN = 8;
    let csrf = '';
    let events = null;
    const cards = new Map();
    const holds = new Set();  // the stop functions of the controls held now

    const $ = (id) => document.getElementById(id);

    function element(tag, attributes = {}, text = '') {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes)) {
            node.setAttribute(name, value);
        }
        if (text) {
            node.textContent = text;
        }
        return node;
    }

    function notice(text) {
        $('notice').textContent = text;
    }

    async function api(method, path, body) {
        const options = { method, headers: {}, credentials: 'same-origin' };
        if (method === 'POST') {
            options.headers['Content-Type'] = 'application/json';
            options.headers['X-CSRF-Token'] = csrf;
            options.body = JSON.stringify(body || {});
        }
        const response = await fetch(path, options);
        const text = await response.text();
        const data = text ? JSON.parse(text) : null;
        if (response.status === 401 && path !== '/api/login') {
            showLogin();
        }
        if (!response.ok) {
            throw new Error(data && data.error ? data.error : 'HTTP ' + response.status);
        }
        return data;
    }

    // Requests of one camera go out one after another, so that a stop never overtakes its move.
    function sender() {
        let queue = Promise.resolve();
        return (method, path, body) => {
            queue = queue.then(() => api(method, path, body)).catch((error) => notice(error.message));
            return queue;
        };
    }

    function stopAllHolds() {
        for (const stop of [...holds]) {
            stop();
        }
    }

    // Press (pointer, or Space/Enter) and hold calls start; release, leaving or losing focus stops.
    function holdToMove(control, start, stop) {
        let held = false;
        const end = () => {
            if (held) {
                held = false;
                holds.delete(end);
                control.classList.remove('held');
                stop();
            }
        };
        const begin = () => {
            if (!held) {
                held = true;
                holds.add(end);
                control.classList.add('held');
                start();
            }
        };
        control.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            // Touch pointers are captured by default; without capture, leaving the control ends
            // the hold.
            if (control.hasPointerCapture(event.pointerId)) {
                control.releasePointerCapture(event.pointerId);
            }
            begin();
        });
        for (const name of ['pointerup', 'pointerleave', 'pointercancel', 'blur']) {
            control.addEventListener(name, end);
        }
        control.addEventListener('keydown', (event) => {
            if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) {
                event.preventDefault();
                begin();
            }
        });
        control.addEventListener('keyup', (event) => {
            if (event.key === ' ' || event.key === 'Enter') {
                end();
            }
        });
        control.addEventListener('contextmenu', (event) => event.preventDefault());
    }

    function holdButton(row, label, control, start, stop) {
        const button = element('button', { type: 'button', 'data-control': control }, label);
        holdToMove(button, start, stop);
        row.append(button);
    }

    // Hundredths: finer than the speed steps of any camera (Pelco's 64), and few repeated moves.
    const round = (value) => Math.round(value * 100) / 100;

    // Pan and tilt from a point of the pad: -1..1 by the distance from its centre, times `scale`.
    function padVelocity(pad, event, scale) {
        const box = pad.getBoundingClientRect();
        const radius = box.width / 2;
        let pan = (event.clientX - box.left - radius) / radius;
        let tilt = -(event.clientY - box.top - radius) / radius;
        const size = Math.hypot(pan, tilt);
        if (size > 1) {
            pan /= size;
            tilt /= size;
        }
        return {
            pan: Math.abs(pan) < DEAD_ZONE ? 0 : round(pan * scale),
            tilt: Math.abs(tilt) < DEAD_ZONE ? 0 : round(tilt * scale),
        };
    }

    // The speed slider: the fraction of full speed, SLOWEST to 1, that scales the pad's velocity.
    function buildSpeed(card) {
        const row = element('label', { class: 'row speed' });
        row.append(element('span', { class: 'label' }, 'Speed'));
        const slider = element('input', {
            type: 'range', min: String(SLOWEST), max: '1', step: String(SPEED_STEP), value: '1',
            'data-control': 'speed', 'aria-label': 'pan and tilt speed, a fraction of full speed',
        });
        const percent = () => Math.round(Number(slider.value) * 100) + ' %';
        const shown = element('output', {}, percent());
        slider.addEventListener('input', () => { shown.textContent = percent(); });
        row.append(slider, shown);
        card.append(row);
        return () => Number(slider.value);
    }

    function buildPad(card, send, base, scale) {
        const pad = element('div', {
            class: 'pad', 'data-control': 'pad', tabindex: '0', role: 'application',
            'aria-label': 'pan and tilt: press and hold, or hold the arrow keys',
        });
        for (const [where, arrow] of [['up', '▲'], ['down', '▼'], ['left', '◀'], ['right', '▶']]) {
            pad.append(element('span', { class: where }, arrow));
        }
        let last = { pan: 0, tilt: 0 };
        let moving = false;
        const keys = new Set();  // the arrow keys held
        const move = (velocity) => {
            if (velocity.pan === last.pan && velocity.tilt === last.tilt) {
                return;
            }
            last = velocity;
            send('POST', base + '/move', velocity);
        };
        const end = () => {
            if (moving) {
                moving = false;
                holds.delete(end);
                pad.classList.remove('active');
                keys.clear();
                move({ pan: 0, tilt: 0 });
            }
        };
        const begin = () => {
            if (!moving) {
                moving = true;
                holds.add(end);
                pad.classList.add('active');
            }
        };
        pad.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            if (pad.hasPointerCapture(event.pointerId)) {
                pad.releasePointerCapture(event.pointerId);
            }
            pad.focus();
            begin();
            move(padVelocity(pad, event, scale()));
        });
        pad.addEventListener('pointermove', (event) => {
            if (moving && event.buttons !== 0) {
                move(padVelocity(pad, event, scale()));
            }
        });
        for (const name of ['pointerup', 'pointerleave', 'pointercancel', 'blur']) {
            pad.addEventListener(name, end);
        }
        const arrows = {
            ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1],
        };
        const keyMove = () => {
            let pan = 0;
            let tilt = 0;
            for (const key of keys) {
                pan += arrows[key][0] * scale();
                tilt += arrows[key][1] * scale();
            }
            if (pan === 0 && tilt === 0) {
                end();
            } else {
                begin();
                move({ pan, tilt });
            }
        };
        pad.addEventListener('keydown', (event) => {
            if (arrows[event.key]) {
                event.preventDefault();
                if (!event.repeat && !keys.has(event.key)) {
                    keys.add(event.key);
                    keyMove();
                }
            }
        });
        pad.addEventListener('keyup', (event) => {
            if (keys.delete(event.key)) {
                keyMove();
            }
        });
        pad.addEventListener('contextmenu', (event) => event.preventDefault());
        card.append(pad);
    }

    function buildLens(card, send, base, supports) {
        const rows = [
            ['zoom', 'Zoom', supports.zoom, [['zoom-out', '−', -0.5], ['zoom-in', '+', 0.5]]],
            ['focus', 'Focus', supports.focus, [['focus-near', 'Near', -0.5], ['focus-far', 'Far', 0.5]]],
            ['iris', 'Iris', supports.iris, [['iris-close', 'Close', -0.5], ['iris-open', 'Open', 0.5]]],
        ];
        for (const [axis, label, supported, buttons] of rows) {
            if (!supported) {
                continue;
            }
            const row = element('div', { class: 'row' });
            row.append(element('span', { class: 'label' }, label));
            for (const [control, text, velocity] of buttons) {
                if (axis === 'zoom') {
                    holdButton(row, text, control, () => send('POST', base + '/move', { zoom: velocity }),
                        () => send('POST', base + '/move', { zoom: 0 }));
                } else {
                    holdButton(row, text, control, () => send('POST', base + '/' + axis, { velocity }),
                        () => send('POST', base + '/' + axis, { velocity: 0 }));
                }
            }
            card.append(row);
        }
    }

    function buildPresets(card, send, base, camera) {
        const numbers = camera.presetNumbers;
        const row = element('div', { class: 'row presets' });
        row.append(element('span', { class: 'label' }, 'Preset'));
        const number = element('input', {
            type: 'number', 'data-control': 'preset-number', min: String(numbers[0]),
            max: String(numbers[numbers.length - 1]), value: String(numbers[0]), 'aria-label': 'preset number',
        });
        const name = element('input', {
            type: 'text', 'data-control': 'preset-name', maxlength: '64', placeholder: 'name',
            'aria-label': 'preset name',
        });
        const list = element('div', { class: 'row', 'data-control': 'preset-list' });
        const refresh = async () => {
            const presets = await api('GET', base + '/presets');
            list.replaceChildren(...presets.map((preset) => {
                const button = element('button', { type: 'button', 'data-control': 'preset', 'data-number': String(preset.number) },
                    preset.number + ' ' + preset.name);
                button.addEventListener('click', () => send('POST', `${base}/presets/${preset.number}/goto`));
                return button;
            }));
        };
        const act = (control, label, action, after) => {
            const button = element('button', { type: 'button', 'data-control': control }, label);
            button.addEventListener('click', () => {
                const body = action === 'store' && name.value ? { name: name.value } : {};
                send('POST', `${base}/presets/${encodeURIComponent(number.value)}/${action}`, body)
                    .then(after);
            });
            row.append(button);
        };
        row.append(number);
        act('preset-goto', 'Go', 'goto', () => {});
        act('preset-clear', 'Clear', 'clear', refresh);
        // The name goes with Store: the two stay together on one line.
        const storing = element('span', { class: 'group' });
        row.append(storing);
        storing.append(name);
        act('preset-store', 'Store', 'store', () => { name.value = ''; refresh(); });
        storing.append(row.lastChild);
        card.append(row, list);
        refresh().catch((error) => notice(error.message));
    }

    // A typed position: pan and tilt in degrees, zoom in percent where the camera takes it.
    function buildGoTo(card, send, base, supports) {
        const row = element('form', { class: 'row goto', 'data-control': 'goto-form' });
        row.append(element('span', { class: 'label' }, 'Go to'));
        const fields = [['pan', '°'], ['tilt', '°']].concat(supports.absoluteZoom ? [['zoom', '%']] : []);
        const inputs = {};
        for (const [axis, unit] of fields) {
            const input = element('input', {
                type: 'number', step: 'any', min: '0', 'data-control': 'goto-' + axis,
                'aria-label': axis + ' in ' + (unit === '%' ? 'percent' : 'degrees'), placeholder: axis,
            });
            inputs[axis] = input;
            const field = element('span', { class: 'group' });
            field.append(input, element('span', { class: 'unit' }, unit));
            row.append(field);
        }
        const go = element('button', { type: 'submit', 'data-control': 'goto' }, 'Go');
        row.append(go);
        row.addEventListener('submit', (event) => {
            event.preventDefault();
            const body = {};
            for (const [axis, input] of Object.entries(inputs)) {
                if (input.value !== '') {
                    body[axis] = Number(input.value);
                }
            }
            send('POST', base + '/absolute', body);
        });
        card.append(row);
    }

    // "moving: pan and tilt, zoom" as the camera's status says, or "still".
    function showMoving(node, moving, pad) {
        const axes = [];
        if (moving && moving.panTilt) {
            axes.push('pan and tilt');
        }
        if (moving && moving.zoom) {
            axes.push('zoom');
        }
        node.textContent = axes.length ? 'moving: ' + axes.join(', ') : 'still';
        node.classList.toggle('moving', axes.length > 0);
        if (pad) {
            pad.classList.toggle('moving', Boolean(moving && moving.panTilt));
        }
    }

    function showPosition(node, position) {
        const parts = [];
        if (position) {
            for (const axis of ['pan', 'tilt', 'zoom']) {
                const value = position[axis];
                if (!value || (value.units === undefined && value.degrees === undefined && value.percent === undefined)) {
                    continue;
                }
                const measure = axis === 'zoom' ? value.percent : value.degrees;
                const unit = axis === 'zoom' ? '%' : '°';
                let text = axis + ' ' + (measure === undefined ? '' : measure.toFixed(1) + unit);
                if (value.units !== undefined) {
                    text += ' (' + value.units + ')';
                }
                const span = element('span', { 'data-axis': axis }, text.trim());
                if (value.units !== undefined) {
                    span.setAttribute('data-units', String(value.units));
                }
                if (measure !== undefined) {
                    span.setAttribute('data-value', String(measure));
                }
                parts.push(span);
            }
            if (position.source === 'target') {
                parts.push(element('span', {}, '(target)'));
            }
        }
        if (parts.length === 0) {
            parts.push(element('span', {}, 'position not known'));
        }
        node.replaceChildren(...parts);
    }

    // "10:02:47" (or "10:02:47.123" where the time has milliseconds) of the frame's date and
    // time, in the browser's time zone.
    function clockText(time) {
        const date = new Date(time);
        if (Number.isNaN(date.getTime())) {
            return '';
        }
        const two = (value) => String(value).padStart(2, '0');
        const clock = two(date.getHours()) + ':' + two(date.getMinutes()) + ':' + two(date.getSeconds());
        return /\.\d/.test(time) ? clock + '.' + String(date.getMilliseconds()).padStart(3, '0') : clock;
    }

    function showFrames(list, frames) {
        list.replaceChildren(...frames.slice(-FRAMES_SHOWN).reverse().map((frame) => {
            const item = element('li', { 'data-function': frame.function });
            item.append(element('time', { class: 'time', datetime: frame.time || '' }, clockText(frame.time)),
                element('span', { class: 'function' }, frame.function + ' ' + frame.parameter),
                element('span', { class: 'bytes' }, frame.bytes));
            return item;
        }));
    }

    function buildCard(camera) {
        const base = '/api/cameras/' + encodeURIComponent(camera.name);
        const send = sender();
        const supports = camera.supports;
        const card = element('section', { class: 'card', 'data-camera': camera.name });
        card.append(element('h2', {}, camera.name), element('div', { class: 'definition' }, camera.definition));
        const moving = element('div', { class: 'state', 'data-control': 'moving', 'aria-live': 'polite' }, 'still');
        card.append(moving);
        if (supports.panTilt) {
            buildPad(card, send, base, buildSpeed(card));
        }
        buildLens(card, send, base, supports);
        if (supports.absolutePanTilt) {
            buildGoTo(card, send, base, supports);
        }
        const actions = element('div', { class: 'row' });
        if (supports.home) {
            const home = element('button', { type: 'button', 'data-control': 'home' }, 'Home');
            home.addEventListener('click', () => send('POST', base + '/home'));
            actions.append(home);
        }
        const stop = element('button', { type: 'button', 'data-control': 'stop' }, 'Stop');
        stop.addEventListener('click', () => send('POST', base + '/stop'));
        actions.append(stop);
        card.append(actions);
        if (supports.presets) {
            buildPresets(card, send, base, camera);
        }
        const position = element('div', { class: 'position', 'data-control': 'position', 'aria-live': 'polite' });
        const line = element('div', { class: 'line', 'data-control': 'line' });
        const frames = element('ol', { class: 'frames', 'data-control': 'frames', reversed: '' });
        const requests = element('div', { class: 'requests', 'data-control': 'requests' });
        card.append(position, line, frames, requests);
        showPosition(position, null);
        return {
            card,
            update(status) {
                showPosition(position, status.position);
                showMoving(moving, status.moving, card.querySelector('.pad'));
                const working = status.line === 'ok';
                line.textContent = 'serial line: ' + (working ? 'working' : status.line);
                line.classList.toggle('failed', !working);
                showFrames(frames, status.frames);
                const asked = status.positionRequests || 0;
                requests.textContent = 'position asked ' + asked + (asked === 1 ? ' time' : ' times') +
                    ' (not listed)';
            },
        };
    }

    function closeEvents() {
        if (events) {
            events.close();
            events = null;
        }
    }

    function listen() {
        closeEvents();
        events = new EventSource('/api/events');
        events.addEventListener('status', (event) => {
            notice('');
            const all = JSON.parse(event.data);
            for (const [name, status] of Object.entries(all)) {
                const card = cards.get(name);
                if (card) {
                    card.update(status);
                }
            }
        });
        events.addEventListener('error', () => {
            stopAllHolds();
            notice('the connection to the bridge was lost; trying again');
            if (events && events.readyState === EventSource.CLOSED) {
                api('GET', '/api/session').then(listen, () => {});
            }
        });
    }

    function showLogin() {
        stopAllHolds();
        closeEvents();
        cards.clear();
        $('cameras').replaceChildren();
        $('user').textContent = '';
        $('logout').hidden = true;
        $('login').hidden = false;
    }

    async function start(session) {
        csrf = session.csrf;
        $('login').hidden = true;
        $('logout').hidden = false;
        $('user').textContent = session.user;
        const cameras = await api('GET', '/api/cameras');
        cards.clear();
        $('cameras').replaceChildren(...cameras.map((camera) => {
            const card = buildCard(camera);
            cards.set(camera.name, card);
            return card.card;
        }));
        listen();
    }

    $('login').addEventListener('submit', async (event) => {
        event.preventDefault();
        const form = event.target;
        $('login-error').textContent = '';
        try {
            const session = await api('POST', '/api/login', {
                user: form.elements.user.value, password: form.elements.password.value,
            });
            form.elements.password.value = '';
            await start(session);
        } catch (error) {
            $('login-error').textContent = error.message;
        }
    });
    $('logout').addEventListener('click', async () => {
        stopAllHolds();
        try {
            await api('POST', '/api/logout');
        } finally {
            showLogin();
        }
    });
    window.addEventListener('blur', stopAllHolds);
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) {
            stopAllHolds();
        }
    });

    // A sign of life twice a second while logged in: the bridge stops what a page that stops
    // answering (closed, offline, frozen) left moving.
    setInterval(() => {
        if (!$('logout').hidden) {
            api('POST', '/api/heartbeat').catch(() => {});
        }
    }, 500);

    api('GET', '/api/session').then(start, showLogin);
})();
