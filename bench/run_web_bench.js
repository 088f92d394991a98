#!/usr/bin/env node
// The web build's page in headless Chromium beside a plain JavaScript page
// that puts a whole 320 x 200 frame into its canvas at each animation frame
// (and the same page listening for game controllers, as the program does):
// frames a second, the processor time of the whole browser (all its
// processes, as a share of one core) and the time of the first frame after
// the page's start, each the median of the repetitions. All in a 1280 x 800
// viewport, where the page shows the program's canvas at 4 x; the program
// also at 1 x there (its canvas's shown size set back to the picture's), for
// what the scaling costs. Each page is measured once it has settled,
// --settle seconds after it opened (default 10): in its first seconds the
// browser compiles the program's hot WebAssembly functions again, optimised,
// on its own threads (about half a percent of a core over the first 8 s),
// which is the start's cost and not a frame's. The pages take turns, a
// round at a time, and every ratio is taken within a round: its median and
// its spread over the rounds are shown, so that a difference smaller than
// the spread reads as the machine's noise.
// With --together, each round measures the program's page at 4 x, then at
// 1 x, each at once with the plain page listening for controllers, each page
// in its own browser, over the same seconds: the machine's load then hits
// both alike, and only their ratios are shown.
//   node bench/run_web_bench.js PAGE_FOLDER [--seconds N] [--repetitions N] [--settle N] [--together]
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const args = process.argv.slice(2);
const pageFolder = path.resolve(args[0] || 'build-web/app');
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const seconds = option('--seconds', 10);
const repetitions = option('--repetitions', 6);
const settle = option('--settle', 10);
const together = args.includes('--together');
const driverPath = path.join(__dirname, '..', 'tests', 'e2e-web', 'browser-driver.js');
const viewport = { width: 1280, height: 800 };
// The program's canvas shown at its own size, in the middle: what the page
// did before it scaled (it lays out again only when the area or the canvas's
// size changes, which neither do in a run).
const oneToOne = `(() => { const c = document.getElementById('canvas');
  c.style.transform = 'translate(' + Math.floor((innerWidth - c.width) / 2) + 'px, ' +
    Math.floor((innerHeight - c.height) / 2) + 'px)';
  return c.getBoundingClientRect().width; })()`.replace(/\s*\n\s*/g, ' ');

// One browser session through the test driver, a command at a time.
function session(folder, page) {
  const child = childProcess.spawn(process.execPath, [driverPath, folder, page],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffered = '';
  const waiting = [];
  child.stdout.on('data', (d) => {
    buffered += d;
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      const w = waiting.shift();
      if (w) w(line);
    }
  });
  const ask = (command) => new Promise((resolve, reject) => {
    waiting.push((line) => (line.startsWith('ok') ? resolve(line.slice(3)) : reject(new Error(line))));
    if (command) child.stdin.write(command + '\n');
  });
  return { ask, ready: ask(''), child };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The largest k (at least 1) for which the k-th lowest and the k-th highest
// of n values hold their median with a chance of at least 95 %: the chance
// that fewer than k of n fair coin tosses come up heads is at most 2.5 %.
function medianInterval(n) {
  let k = 1;
  let below = 0; // P(fewer than k + 1 heads), summed as k grows
  let term = Math.pow(0.5, n); // P(exactly j heads), j = 0 first
  for (let j = 0; j < n; ++j) {
    below += term;
    if (below > 0.025) break;
    k = j + 1;
    term = (term * (n - j)) / (j + 1);
  }
  return Math.max(k, 1);
}
// The median of the rounds' ratios, its 95 % interval and, where that is
// narrower, the lowest and highest round.
function spread(ratios) {
  const each = [...ratios].sort((p, q) => p - q);
  const k = medianInterval(each.length);
  const range = (i, j) => `${each[i].toFixed(2)}-${each[j].toFixed(2)}`;
  return `${median(each).toFixed(2)} (${range(k - 1, each.length - k)}` +
    (k > 1 ? `; rounds ${range(0, each.length - 1)})` : ')');
}
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
};

// The page shown in the viewport, and with setUp evaluated in it once its
// layout is done.
async function measure(folder, page, setUp) {
  const s = session(folder, page);
  await s.ready;
  await s.ask(`viewport ${viewport.width} ${viewport.height}`);
  await s.ask('open');
  await sleep(settle * 1000); // past the start
  if (setUp) await s.ask(`evaluate ${setUp}`);
  const shownAt = Number(await s.ask('evaluate (() => { const c = document.getElementById("canvas"); ' +
    'return c.getBoundingClientRect().width / c.width; })()'));
  const state0 = JSON.parse(await s.ask('state'));
  const cpu0 = Number(await s.ask('cpu'));
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const state1 = JSON.parse(await s.ask('state'));
  const cpu1 = Number(await s.ask('cpu'));
  const elapsed = (Date.now() - t0) / 1000;
  await s.ask('quit').catch(() => {});
  return {
    fps: (state1.presents - state0.presents) / elapsed,
    cpu: (100 * (cpu1 - cpu0)) / elapsed,
    first: state0.firstFrameMs,
    shownAt,
  };
}

async function main() {
  for (const name of ['titlescreen.html', 'titlescreen.js', 'titlescreen.wasm', 'bkg1.bmp', 'op00.bmp']) {
    if (!fs.existsSync(path.join(pageFolder, name))) throw new Error(`no ${name} in ${pageFolder}`);
  }
  const referenceFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'titlescreen-reference-'));
  fs.copyFileSync(path.join(__dirname, 'web', 'reference.html'), path.join(referenceFolder, 'reference.html'));
  const variants = [
    { name: 'program at 4 x', folder: pageFolder, page: 'titlescreen.html' },
    { name: 'program at 1 x', folder: pageFolder, page: 'titlescreen.html', setUp: oneToOne },
    { name: 'plain JS, whole frame', folder: referenceFolder, page: 'reference.html' },
    { name: '  + listening for gamepads', folder: referenceFolder, page: 'reference.html?gamepads' },
  ];
  if (together) {
    // The program at 4 x, then at 1 x, each beside the plain page.
    const each = [[], []];
    for (let r = 0; r < repetitions; ++r) {
      for (const i of [0, 1]) {
        const [program, plain] = await Promise.all([variants[i], variants[3]].map((v) => measure(v.folder, v.page, v.setUp)));
        each[i].push(program.cpu / plain.cpu);
      }
    }
    fs.rmSync(referenceFolder, { recursive: true, force: true });
    console.log(`${seconds} s a run from ${settle} s after the pages opened, ${repetitions} rounds, two pages at once; ` +
      `320 x 200 in a ${viewport.width} x ${viewport.height} viewport; headless Chromium without GPU`);
    console.log('browser CPU, median of the rounds\' ratios (95 % interval of the median):');
    console.log(`  program at 4 x / plain JS listening for gamepads: ${spread(each[0])}`);
    console.log(`  program at 1 x / plain JS listening for gamepads: ${spread(each[1])}`);
    return;
  }
  const results = variants.map(() => []);
  // Interleaved, so that a slower moment of the machine hits both.
  for (let r = 0; r < repetitions; ++r) {
    for (let i = 0; i < variants.length; ++i) {
      const v = variants[i];
      results[i].push(await measure(v.folder, v.page, v.setUp));
    }
  }
  fs.rmSync(referenceFolder, { recursive: true, force: true });
  // The files as a server sends them: as they are, and gzipped (level 9).
  const sizes = ['titlescreen.wasm', 'titlescreen.js'].map((name) => {
    const bytes = fs.readFileSync(path.join(pageFolder, name));
    return `${name} ${bytes.length} bytes (${zlib.gzipSync(bytes, { level: 9 }).length} gzipped)`;
  });
  console.log(`${seconds} s a run from ${settle} s after the page opened, median of ${repetitions}; ` +
    `320 x 200 in a ${viewport.width} x ${viewport.height} viewport; headless Chromium without GPU`);
  console.log(`${'page'.padEnd(30)} ${'shown'.padStart(6)} ${'frames/s'.padStart(9)} ${'CPU % core'.padStart(11)} ${'first frame (ms)'.padStart(17)}`);
  variants.forEach((v, i) => {
    const fps = median(results[i].map((x) => x.fps));
    const cpu = median(results[i].map((x) => x.cpu));
    const first = median(results[i].map((x) => x.first));
    const shown = `${median(results[i].map((x) => x.shownAt))} x`;
    console.log(`${v.name.padEnd(30)} ${shown.padStart(6)} ${fps.toFixed(1).padStart(9)} ${cpu.toFixed(1).padStart(11)} ${first.toFixed(0).padStart(17)}`);
  });
  // Each ratio is taken within a round (the pages measured one after the
  // other), its median and its spread over the rounds: a difference smaller
  // than the spread is the machine's, not the page's. The spread is the
  // interval that holds the median of the page's true ratio in 95 % of runs
  // (the k-th lowest to the k-th highest round, k from the binomial
  // distribution, which assumes nothing about how the rounds vary): it
  // narrows as rounds are added, where the lowest and highest round (shown
  // after it) do not. With up to 8 rounds the two are the same.
  const ratio = (a, b) => spread(results[a].map((x, r) => x.cpu / results[b][r].cpu));
  console.log(`browser CPU, median of the ${repetitions} rounds' ratios (95 % interval of the median${repetitions > 8 ? '; lowest-highest round' : ', lowest-highest'}):`);
  console.log(`  program at 4 x / at 1 x: ${ratio(0, 1)}`);
  console.log(`  program at 1 x / plain JS: ${ratio(1, 2)}; / plain JS listening for gamepads: ${ratio(1, 3)}`);
  console.log(`  program at 4 x / plain JS listening for gamepads: ${ratio(0, 3)}`);
  for (const line of sizes) console.log(line);
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
