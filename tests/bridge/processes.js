'use strict';
// The processes a bridge test starts: each is kept in `children`, so that the test can end them
// all, and started until a pattern shows in its output.

const childProcess = require('child_process');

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

module.exports = { start };
