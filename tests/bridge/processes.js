'use strict';
// The processes a bridge test starts: each is kept in `children`, so that the test can end them
// all, and started until a pattern shows in its output; the test's failure, which ends them; the
// frames a simulated camera logged; a client's callbacks as promises.

const childProcess = require('child_process');
const fs = require('fs');

// Starts `program` with `args` and resolves with the first match of `pattern` in what it writes
// to `stream` (stdout or stderr); rejects when it ends before.
function start(children, program, args, stream, pattern, env) {
    return new Promise((resolve, reject) => {
        const child = childProcess.spawn(program, args, { env: { ...process.env, ...env } });
        children.push(child);
        let text = '';
        child[stream].on('data', (chunk) => {
            text += chunk;
            const match = text.match(pattern);
            if (match) {
                resolve(match);
            }
        });
        child.on('exit', (code) => reject(new Error(`${args[0]} ended (${code}): ${text}`)));
    });
}

// The failure of a test: ends every child and the test. The test ends so within `ms` whatever
// happens.
function failure(children, ms) {
    const fail = (error) => {
        console.error('FAIL:', error && error.stack ? error.stack : error);
        children.forEach((child) => child.kill('SIGTERM'));
        process.exit(1);
    };
    setTimeout(() => fail(new Error(`the test took longer than ${ms / 1000} s`)), ms).unref();
    return fail;
}

// The frames a simulated camera received, from the complete lines of its log (the last may be
// half written).
function framesReceived(logFile) {
    return fs.readFileSync(logFile, 'utf8').split('\n').slice(0, -1).filter((line) => line.trim())
        .map((line) => JSON.parse(line)).filter((event) => event.function);
}

// `object[method]`, which takes a callback (after `options`, where given), as a promise.
function call(object, method, options) {
    return new Promise((resolve, reject) => {
        const done = (error, result) => (error ? reject(error) : resolve(result));
        if (options === undefined) {
            object[method](done);
        } else {
            object[method](options, done);
        }
    });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { start, failure, framesReceived, call, sleep };
