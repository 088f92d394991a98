#!/usr/bin/env node
// Plays the web build in headless Chromium for the end-to-end tests and the
// benchmark: serves one folder over HTTP on 127.0.0.1, opens its page and
// takes one command a line, answering each with one line that starts "ok"
// or "error".
//   node browser-driver.js [--session COMMANDS ANSWERS] [--policy POLICY] FOLDER [PAGE]
// PAGE is titlescreen.html unless named. With --policy every file is served
// with that Content-Security-Policy header, as a careful web host sends it;
// what the browser refuses under it is told by "state" (violations). Without --session the commands come
// on the standard input and the answers go to the standard output; alerts
// are recorded and dismissed at once.
// With --session the driver stands for the program, as the end-to-end
// sessions see it (tests/e2e/BrowserSession.h): the commands come from the
// file (a FIFO) COMMANDS and the answers go to ANSWERS; the page's console
// lines go to the standard output (console.error and console.warn to the
// standard error), as the program's own output would; an alert stays open,
// blocking the page, until "accept"; and once the page says that its
// program has ended, the driver ends with the program's exit status
// (134 for an abort), unless told "stay".
// Commands:
//   open                 loads the page (the pictures are fetched then)
//   key NAME             a key press: ArrowUp, ArrowDown, Enter, NumpadEnter,
//                        Escape, Space
//   shot PATH            the canvas as a binary PPM; "ok WIDTH HEIGHT"
//   state                "ok " + JSON: title, ended (null while running),
//                        status text, dialogs and console lines so far,
//                        presents, the pixels they put into the canvas and
//                        the time of the first (ms after start), the
//                        files asked for and not found, and what the
//                        page's Content-Security-Policy refused (each the
//                        directive and what it refused)
//   hide / show          another tab in front of the page's, or the page's
//                        own again
//   cpu                  "ok SECONDS": the processor time the browser and
//                        all its processes have used so far (Linux /proc)
//   evaluate EXPRESSION  "ok " + the value as JSON
//   profile SECONDS PATH the page's JavaScript and WebAssembly sampled for
//                        SECONDS into PATH (a .cpuprofile, as DevTools
//                        opens it); "ok " + JSON: the functions with the
//                        most self time (ms), the most first
//   trace SECONDS PATH   the browser's own trace (all its processes, with
//                        each task's thread time) for SECONDS into PATH,
//                        as chrome://tracing and DevTools open it; "ok " +
//                        JSON: the page's main thread's busiest kinds of
//                        task, thread milliseconds a second, the most first
//   viewport WIDTH HEIGHT [RATIO]
//                        the page's viewport as large (CSS pixels), with
//                        RATIO device pixels to the CSS pixel (default 1)
//   touchscreen on|off   a touch screen in place of the mouse: the main
//                        pointer coarse, touch events offered
//   tap LABEL            a finger's tap on the page's button named LABEL
//                        (its aria-label); "hold LABEL" puts the finger
//                        down and "lift" takes it up again
//   click LABEL          the mouse's click on that button
//   layout               "ok " + JSON: how the page lays out the game area
//                        (viewport, device pixel ratio, scale, where the
//                        canvas and the buttons are, fullscreen or not, and
//                        whether it is laid out for the area's present size)
//   screen PATH          what the page shows, as a binary PPM of its
//                        device pixels; "ok WIDTH HEIGHT"
//   quit
// and with --session:
//   window               "ok " + JSON: null before the program's first
//                        present into the canvas (or while an alert is
//                        open), else the canvas's size (width, height), where
//                        and how large the page shows it (left, top,
//                        shownWidth, shownHeight), the presents so far and
//                        the page's title
//   dialog               "ok " + JSON: the open alert's type and message, or
//                        null
//   accept               accepts the open alert, as its OK button does
//   stay                 keeps the driver after the program has ended
// While an alert is open the page runs nothing: the commands that would
// ask the page answer "error an alert is open".
// Chromium is Debian's /usr/bin/chromium (or $CHROMIUM), spoken to through
// its DevTools pipe: nothing beside node and the browser is needed.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const readline = require('readline');
const zlib = require('zlib');

const args = process.argv.slice(2);
let session = null;
let policy = null;
for (;;) {
  if (args[0] === '--session') {
    session = { commands: args[1], answers: args[2] };
    args.splice(0, 3);
  } else if (args[0] === '--policy') {
    policy = args[1];
    args.splice(0, 2);
  } else {
    break;
  }
}
const folder = path.resolve(args[0] || '.');
const pageName = args[1] || 'titlescreen.html';

// The answers' way out: the standard output, or the session's ANSWERS.
const answersFd = session ? fs.openSync(session.answers, 'w') : 1;
function answer(line) {
  fs.writeSync(answersFd, line + '\n');
}

// Thrown by a call into the page while an alert blocks it.
class AlertOpen extends Error {
  constructor() { super('an alert is open'); }
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
};

// The files the page asked for that the folder does not have.
const missingFiles = [];

function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(folder, path.normalize(name).replace(/^([/\\])+/, ''));
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(folder)) {
        missingFiles.push(name);
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found');
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      };
      if (policy) headers['Content-Security-Policy'] = policy;
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// One DevTools connection over fds 3 (to the browser) and 4 (from it),
// messages ended by NUL.
class DevTools {
  constructor(browser) {
    this.nextId = 1;
    this.calls = new Map();
    this.listeners = [];
    this.out = browser.stdio[3];
    let pending = '';
    browser.stdio[4].on('data', (chunk) => {
      pending += chunk.toString('utf8');
      let end;
      while ((end = pending.indexOf('\0')) >= 0) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        this.receive(message);
      }
    });
  }
  receive(message) {
    if (message.id !== undefined && this.calls.has(message.id)) {
      const { resolve, reject } = this.calls.get(message.id);
      this.calls.delete(message.id);
      if (message.error) reject(new Error(message.error.message));
      else resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.out.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.calls.set(id, { resolve, reject }));
  }
}

const keys = {
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
  Enter: { key: 'Enter', code: 'Enter', keyCode: 13, text: '\r' },
  NumpadEnter: { key: 'Enter', code: 'NumpadEnter', keyCode: 13, text: '\r', location: 3 },
  Escape: { key: 'Escape', code: 'Escape', keyCode: 27 },
  Space: { key: ' ', code: 'Space', keyCode: 32, text: ' ' },
};

// User and system time of a process and all its descendants, in seconds.
function browserCpuSeconds(rootPid) {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch (e) { continue; }
    // The command name may hold spaces: the fields start after its ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(entry), Number(fields[1]));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === rootPid) { total += t; break; }
      if (!parent.has(p)) break;
    }
  }
  return total / 100; // USER_HZ
}

// The pixels of a PNG as Chromium's screenshots are (8 bits a sample, RGB
// or RGBA, not interlaced), as RGB rows.
function decodePng(png) {
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const colourType = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (colourType !== 2 && colourType !== 6))
        throw new Error(`a PNG of depth ${body[8]}, colour type ${colourType}, interlace ${body[12]}`);
      channels = colourType === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgb = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + predicted) & 255;
    }
    for (let x = 0; x < width; ++x) row.copy(rgb, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = row;
  }
  return { width, height, rgb };
}

// Where the page's button named by its aria-label is, in CSS pixels.
const buttonExpression = (label) => `(() => {
  const b = document.querySelector('button[aria-label=' + ${JSON.stringify(JSON.stringify(label))} + ']');
  if (!b) return null;
  const r = b.getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
})()`;

// The game area as the page lays it out.
const layoutExpression = `(() => {
  const game = document.getElementById('game');
  const rect = (e) => { const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height }; };
  const c = document.getElementById('canvas');
  return {
    viewportWidth: window.innerWidth, viewportHeight: window.innerHeight,
    ratio: window.devicePixelRatio, scale: game ? Number(game.dataset.scale) : null,
    keys: game ? game.dataset.keys : null,
    current: !!game && game.dataset.laidOut === game.offsetWidth + ' x ' + game.offsetHeight,
    fullscreen: !!document.fullscreenElement,
    canvas: Object.assign({ pictureWidth: c.width, pictureHeight: c.height }, rect(c)),
    buttons: [...document.querySelectorAll('button[aria-label]')].map((b) => Object.assign({
      label: b.getAttribute('aria-label'), shown: b.getClientRects().length > 0 &&
        getComputedStyle(b).visibility !== 'hidden', disabled: b.disabled }, rect(b))),
  };
})()`;

// Counts what is put into the page's canvas, as the page presents: the
// puts, the pixels they put and the time of the first (ms after the page's
// start), in window.titlescreenDriverPresents. Runs before the page's own
// scripts.
const presentsCounter = `(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const p = { count: 0, pixels: 0, firstTime: null };
  window.titlescreenDriverPresents = p;
  CanvasRenderingContext2D.prototype.putImageData = function (image, x, y, ...dirty) {
    if (this.canvas === document.getElementById('canvas')) {
      if (p.firstTime === null) p.firstTime = performance.now();
      ++p.count;
      p.pixels += dirty.length === 4 ? Math.abs(dirty[2] * dirty[3]) : image.width * image.height;
    }
    return put.call(this, image, x, y, ...dirty);
  };
})()`;

// The canvas once the program has put a frame into it (else null), as the
// "window" command tells it.
const canvasExpression = `(() => {
  const p = window.titlescreenDriverPresents || null;
  const c = document.getElementById('canvas');
  if (!p || !p.count || !c) return null;
  const r = c.getBoundingClientRect();
  return { width: c.width, height: c.height, left: r.left, top: r.top,
           shownWidth: r.width, shownHeight: r.height, presents: p.count,
           title: document.title, viewportWidth: window.innerWidth,
           viewportHeight: window.innerHeight, ratio: window.devicePixelRatio };
})()`;

async function main() {
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/${pageName}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'titlescreen-chromium-'));
  // TITLESCREEN_BROWSER_GPU_FLAGS (for benchmarks) takes the place of
  // --disable-gpu, e.g. with a software GPU: --use-angle=swiftshader.
  const gpuFlags = (process.env.TITLESCREEN_BROWSER_GPU_FLAGS ?? '--disable-gpu')
    .split(/\s+/).filter(Boolean);
  const flags = ['--headless', ...gpuFlags, '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-default-browser-check', '--mute-audio', '--remote-debugging-pipe',
    `--user-data-dir=${profile}`, '--window-size=800,600'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = childProcess.spawn(process.env.CHROMIUM || '/usr/bin/chromium',
    [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let browserLog = '';
  browser.stderr.on('data', (d) => { browserLog = (browserLog + d).slice(-4000); });
  let quitting = false;
  const finish = (code) => {
    quitting = true;
    try { browser.kill('SIGKILL'); } catch (e) { /* gone already */ }
    try { fs.rmSync(profile, { recursive: true, force: true }); } catch (e) { /* kept */ }
    process.exit(code);
  };
  // Ended with the session's program (its process group): the profile goes too.
  process.on('SIGTERM', () => finish(143));
  browser.on('exit', (code, signal) => {
    if (!quitting) {
      answer(`error browser ended (${code ?? signal}): ${browserLog.replace(/\n/g, ' ')}`);
      finish(1);
    }
  });
  const tools = new DevTools(browser);

  const { targetId } = await tools.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await tools.send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => tools.send(method, params, sessionId);
  const dialogs = [];
  const consoleLines = [];
  // What the page's Content-Security-Policy refused: from the page's own
  // securitypolicyviolation events and the browser's log.
  const violations = [];
  // The alert that blocks the page (session only), and a promise that is
  // settled when the next one opens.
  let dialogOpen = null;
  let canvasAtAlert = null;
  let openDialog = null;
  let nextDialog = new Promise((resolve) => { openDialog = resolve; });
  tools.listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Page.javascriptDialogOpening') {
      dialogs.push(m.params.message);
      if (session) {
        dialogOpen = { type: m.params.type, message: m.params.message };
        const opened = openDialog;
        nextDialog = new Promise((resolve) => { openDialog = resolve; });
        opened();
      } else {
        page('Page.handleJavaScriptDialog', { accept: true }).catch(() => {});
      }
    } else if (m.method === 'Runtime.bindingCalled' && m.params.name === 'titlescreenDriverAlert') {
      canvasAtAlert = JSON.parse(m.params.payload);
    } else if (m.method === 'Runtime.bindingCalled' && m.params.name === 'titlescreenDriverViolation') {
      violations.push(m.params.payload);
    } else if (m.method === 'Log.entryAdded' && /Content Security Policy/i.test(m.params.entry.text)) {
      violations.push(m.params.entry.text);
    } else if (m.method === 'Page.javascriptDialogClosed') {
      dialogOpen = null;
      canvasAtAlert = null;
    } else if (m.method === 'Runtime.consoleAPICalled') {
      const line = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
      consoleLines.push(line);
      if (session) {
        const toError = m.params.type === 'error' || m.params.type === 'warning';
        (toError ? process.stderr : process.stdout).write(line + '\n');
      }
    } else if (m.method === 'Runtime.exceptionThrown') {
      const d = m.params.exceptionDetails;
      const line = 'exception: ' + ((d.exception && d.exception.description) || d.text);
      consoleLines.push(line);
      if (session) process.stderr.write(line + '\n');
    }
  });
  await page('Page.enable');
  await page('Runtime.enable');
  await page('Log.enable');
  await page('Runtime.addBinding', { name: 'titlescreenDriverViolation' });
  await page('Page.addScriptToEvaluateOnNewDocument', { source: `document.addEventListener(
    'securitypolicyviolation', (e) => window.titlescreenDriverViolation(e.violatedDirective + ': ' +
      (e.blockedURI || 'inline') + ' at ' + (e.sourceFile || 'the page') + ':' + e.lineNumber), true)` });
  await page('Page.addScriptToEvaluateOnNewDocument', { source: presentsCounter });
  if (session) {
    // What the canvas showed as an alert opened, which the page cannot be
    // asked while the alert blocks it: told through a binding, before the
    // alert itself.
    await page('Runtime.addBinding', { name: 'titlescreenDriverAlert' });
    await page('Page.addScriptToEvaluateOnNewDocument', { source: `(() => {
      const alert = window.alert.bind(window);
      window.alert = function (message) {
        window.titlescreenDriverAlert(JSON.stringify(${canvasExpression}));
        return alert(message);
      };
    })()` });
  }

  let other = null;
  // An expression's value in the page. While an alert is open the page
  // answers nothing: an alert that opens meanwhile ends the wait (the
  // page's answer comes once the alert is accepted, and is dropped).
  const evaluate = async (expression) => {
    if (dialogOpen) throw new AlertOpen();
    const blocked = nextDialog.then(() => { throw new AlertOpen(); });
    blocked.catch(() => {});
    const r = await Promise.race([
      page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }), blocked]);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
    return r.result.value;
  };

  // The program's end, as the page tells it: the status of Module.onExit,
  // or "abort".
  // An end seen while a command is under way waits for its answer.
  let stay = false;
  let busy = false;
  let endedWith = null;
  if (session) {
    let asking = false;
    setInterval(async () => {
      if (asking || dialogOpen || quitting) return;
      asking = true;
      const ended = await evaluate(
        'document.body && document.body.dataset.ended !== undefined ? document.body.dataset.ended : null')
        .catch(() => null);
      asking = false;
      if (ended === null || stay || quitting) return;
      if (endedWith !== null) return;
      endedWith = /^\d+$/.test(ended) ? Number(ended) & 255 : 134;
      process.stderr.write(`browser-driver: the page's program has ended (${ended})\n`);
      if (!busy) finish(endedWith);
    }, 50);
  }

  const commands = {
    async open() {
      await page('Page.navigate', { url });
      // The page's own script has run once the document is there (or it
      // has opened an alert).
      for (let i = 0; i < 200 && !dialogOpen; ++i) {
        if (await evaluate('document.readyState === "complete"').catch(() => false)) break;
        await new Promise((r) => setTimeout(r, 25));
      }
      return 'ok';
    },
    async key(name) {
      const k = keys[name];
      if (!k) return `error unknown key ${name}`;
      if (dialogOpen) throw new AlertOpen();
      const base = { key: k.key, code: k.code, windowsVirtualKeyCode: k.keyCode,
        nativeVirtualKeyCode: k.keyCode, location: k.location || 0 };
      await page('Input.dispatchKeyEvent', { type: k.text ? 'keyDown' : 'rawKeyDown', text: k.text, ...base });
      await page('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
      return 'ok';
    },
    async shot(file) {
      const r = await evaluate(`(() => {
        const c = document.getElementById('canvas');
        if (!c || !c.width || !c.height) return null;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return { width: c.width, height: c.height, rgb: btoa(s) };
      })()`);
      if (!r) return 'ok 0 0';
      const header = Buffer.from(`P6\n${r.width} ${r.height}\n255\n`, 'ascii');
      fs.writeFileSync(file, Buffer.concat([header, Buffer.from(r.rgb, 'base64')]));
      return `ok ${r.width} ${r.height}`;
    },
    async state() {
      const s = await evaluate(`(() => {
        const p = window.titlescreenDriverPresents || null;
        return { title: document.title,
                 ended: document.body ? (document.body.dataset.ended ?? null) : null,
                 status: (document.getElementById('status') || {}).textContent || '',
                 presents: p ? p.count : 0, pixelsPut: p ? (p.pixels || 0) : 0,
                 firstFrameMs: p ? p.firstTime : null,
                 focused: document.activeElement ? document.activeElement.id : '' };
      })()`);
      s.dialogs = dialogs;
      s.console = consoleLines;
      s.missing = missingFiles;
      s.violations = violations;
      return 'ok ' + JSON.stringify(s);
    },
    async window() {
      if (dialogOpen) return 'ok ' + JSON.stringify(canvasAtAlert);
      const w = await evaluate(canvasExpression)
        .catch((e) => { if (e instanceof AlertOpen) return canvasAtAlert; throw e; });
      return 'ok ' + JSON.stringify(w);
    },
    async dialog() {
      return 'ok ' + JSON.stringify(dialogOpen);
    },
    async accept() {
      if (!dialogOpen) return 'error no alert is open';
      await page('Page.handleJavaScriptDialog', { accept: true });
      dialogOpen = null;
      canvasAtAlert = null;
      return 'ok';
    },
    async stay() {
      stay = true;
      return 'ok';
    },
    async hide() {
      // Another tab in front: the page's own is hidden then.
      if (!other) other = (await tools.send('Target.createTarget', { url: 'about:blank' })).targetId;
      await tools.send('Target.activateTarget', { targetId: other });
      return 'ok';
    },
    async show() {
      await page('Page.bringToFront');
      return 'ok';
    },
    async cpu() {
      return `ok ${browserCpuSeconds(browser.pid)}`;
    },
    async evaluate(...words) {
      return 'ok ' + JSON.stringify(await evaluate(words.join(' ')));
    },
    async profile(secondsText, file) {
      await page('Profiler.enable');
      await page('Profiler.setSamplingInterval', { interval: 100 });
      await page('Profiler.start');
      await new Promise((r) => setTimeout(r, Number(secondsText) * 1000));
      const { profile } = await page('Profiler.stop');
      await page('Profiler.disable');
      if (file) fs.writeFileSync(file, JSON.stringify(profile));
      // Self time: each sample's node, weighed by the time until the next.
      const byId = new Map(profile.nodes.map((n) => [n.id, n]));
      const self = new Map();
      for (let i = 0; i < profile.samples.length; ++i) {
        const n = byId.get(profile.samples[i]);
        const name = n.callFrame.functionName || `(anonymous ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber})`;
        self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i + 1] || 0) / 1000);
      }
      const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)
        .map(([name, ms]) => [name, Math.round(ms * 10) / 10]);
      return 'ok ' + JSON.stringify(top);
    },
    async trace(secondsText, file) {
      const complete = new Promise((resolve) => tools.listeners.push((m) => {
        if (m.method === 'Tracing.tracingComplete') resolve(m.params.stream);
      }));
      await tools.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: {
        includedCategories: ['toplevel', 'blink', 'cc', 'gpu', 'viz', 'v8', 'devtools.timeline',
          'disabled-by-default-devtools.timeline'] } });
      const seconds = Number(secondsText);
      await new Promise((r) => setTimeout(r, seconds * 1000));
      await tools.send('Tracing.end');
      const stream = await complete;
      let text = '';
      for (;;) {
        const chunk = await tools.send('IO.read', { handle: stream, size: 1 << 20 });
        text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString('utf8') : chunk.data;
        if (chunk.eof) break;
      }
      await tools.send('IO.close', { handle: stream });
      if (file) fs.writeFileSync(file, text);
      // The renderer's main thread: thread time of its outermost tasks by
      // name (what runs inside a task is counted in it).
      const events = JSON.parse(text).traceEvents || JSON.parse(text);
      const names = new Map();
      for (const e of events) {
        if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}/${e.tid}`, e.args.name);
      }
      const main = events.filter((e) => names.get(`${e.pid}/${e.tid}`) === 'CrRendererMain' &&
        e.ph === 'X' && e.tdur !== undefined).sort((a, b) => a.ts - b.ts);
      const byName = new Map();
      let end = -1;
      for (const e of main) {
        if (e.ts < end) continue;
        end = e.ts + e.dur;
        byName.set(e.name, (byName.get(e.name) || 0) + e.tdur / 1000 / seconds);
      }
      const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 15)
        .map(([name, ms]) => [name, Math.round(ms * 100) / 100]);
      return 'ok ' + JSON.stringify(top);
    },
    async viewport(widthText, heightText, ratioText) {
      await page('Emulation.setDeviceMetricsOverride', { width: Number(widthText),
        height: Number(heightText), deviceScaleFactor: Number(ratioText || 1), mobile: false });
      return 'ok';
    },
    async touchscreen(onOff) {
      await page('Emulation.setTouchEmulationEnabled', { enabled: onOff === 'on', maxTouchPoints: 5 });
      return 'ok';
    },
    async tap(label) {
      const where = await evaluate(buttonExpression(label));
      if (!where) return `error no button ${label} is shown`;
      const point = { x: where.x, y: where.y, id: 1 };
      await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
      await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      return 'ok';
    },
    async hold(label) {
      const where = await evaluate(buttonExpression(label));
      if (!where) return `error no button ${label} is shown`;
      await page('Input.dispatchTouchEvent', { type: 'touchStart',
        touchPoints: [{ x: where.x, y: where.y, id: 1 }] });
      return 'ok';
    },
    async lift() {
      await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      return 'ok';
    },
    async click(label) {
      const where = await evaluate(buttonExpression(label));
      if (!where) return `error no button ${label} is shown`;
      const base = { x: where.x, y: where.y, button: 'left', clickCount: 1 };
      await page('Input.dispatchMouseEvent', { type: 'mouseMoved', x: where.x, y: where.y });
      await page('Input.dispatchMouseEvent', { type: 'mousePressed', ...base });
      await page('Input.dispatchMouseEvent', { type: 'mouseReleased', ...base });
      return 'ok';
    },
    async layout() {
      return 'ok ' + JSON.stringify(await evaluate(layoutExpression));
    },
    async screen(file) {
      if (dialogOpen) throw new AlertOpen();
      const { data } = await page('Page.captureScreenshot', { format: 'png' });
      const shot = decodePng(Buffer.from(data, 'base64'));
      const header = Buffer.from(`P6\n${shot.width} ${shot.height}\n255\n`, 'ascii');
      fs.writeFileSync(file, Buffer.concat([header, shot.rgb]));
      return `ok ${shot.width} ${shot.height}`;
    },
    async quit() {
      quitting = true;
      await tools.send('Browser.close').catch(() => {});
      return 'ok';
    },
  };

  // The FIFO read through the event loop: a read blocked in a worker
  // thread would keep the driver from ending.
  const input = session
    ? new net.Socket({ fd: fs.openSync(session.commands, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK),
      readable: true, writable: false })
    : process.stdin;
  const lines = readline.createInterface({ input });
  answer('ok ready');
  for await (const line of lines) {
    const [name, ...words] = line.trim().split(/\s+/);
    if (!name) continue;
    let reply;
    busy = true;
    try {
      reply = Object.prototype.hasOwnProperty.call(commands, name)
        ? await commands[name](...words) : `error unknown command ${name}`;
    } catch (e) {
      reply = `error ${String(e.message || e).replace(/\n/g, ' ')}`;
    }
    answer(reply);
    busy = false;
    if (name === 'quit') break;
    if (endedWith !== null && !stay) finish(endedWith);
  }
  server.close();
  if (session && !quitting) {
    // Not the program's end: the session went without a word.
    process.stderr.write('browser-driver: the session closed its commands\n');
    finish(2);
  }
  finish(0);
}

main().catch((e) => {
  answer(`error ${e.message}`);
  process.exit(1);
});
