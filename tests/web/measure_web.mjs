// The web page's figures for docs/web.md, measured here in Debian's Chromium (headless):
//   node measure_web.mjs --page DIR --dialtone BIN --pack-tool BIN
// - the size of the folder `dialtone-pack web` writes for the default show, raw and gzipped
//   (each file at gzip -9, as a static host that compresses sends it);
// - the speed of the WebAssembly machine in ?virtual=1 against `dialtone --headless` on this
//   machine (the same run, the trace written in both; best of ten, each page a fresh load, and
//   the run played again in the same page);
// - the CPU use of the browser while the show plays in real time (utime + stime of every process
//   of the browser, from /proc, over the 16 s from the click to the end of the show), the page's
//   renderer process (page and worker) on its own, and the same for a page that only runs a
//   silent AudioWorklet, the floor of any page with sound here;
// - the time from the page's load to the start overlay, from the click to the first picture, and
//   in ?virtual=1 from the load to the first picture.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const {chromium} = await import(path.join(here, 'node_modules/playwright-core/index.mjs'));
const clock = '12:00:00.30';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-measure-'));

// The folder.
const site = path.join(work, 'site');
const made = spawnSync(args['pack-tool'],
                       ['web', path.join(args.page, 'show.pack'), site, '--page', args.page]);
if (made.status !== 0) throw new Error(String(made.stderr));
let raw = 0, gzipped = 0;
for (const name of fs.readdirSync(site).sort()) {
  const bytes = fs.readFileSync(path.join(site, name));
  const z = zlib.gzipSync(bytes, {level: 9}).length;
  raw += bytes.length;
  gzipped += z;
  console.log(`  ${name.padEnd(20)} ${String(bytes.length).padStart(8)}  gzip ${
              String(z).padStart(8)}`);
}
console.log(`folder: ${raw} bytes, ${gzipped} bytes gzipped`);

// The native run.
const dos = path.join(work, 'dos');
fs.mkdirSync(dos);
let native = Infinity;
for (let i = 0; i < 10; i++) {
  const t0 = performance.now();
  spawnSync(args.dialtone, ['--headless', '--clock', clock, '--dir', dos, '--trace',
                            path.join(work, 'native.jsonl')]);
  native = Math.min(native, performance.now() - t0);
}

const server = http.createServer((q, r) => {
  const file = path.join(site, decodeURIComponent(new URL(q.url, 'http://x').pathname));
  fs.readFile(file, (e, d) => {
    if (e) return r.writeHead(404).end();
    const type = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
    r.writeHead(200, {'content-type': type[path.extname(file)] || 'application/octet-stream'});
    r.end(d);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: spawnSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).stdout.trim(),
  args: ['--no-sandbox'],
});

let wasm = Infinity, warm = Infinity, virtualFirst = Infinity;
for (let i = 0; i < 10; i++) {
  const page = await browser.newPage({viewport: {width: 1280, height: 960}});
  const t0 = performance.now();
  await page.goto(`${origin}/index.html?virtual=1&clock=${clock}`);
  await page.waitForFunction(() => window.dialtone.shown.frames > 0, null, {polling: 1});
  virtualFirst = Math.min(virtualFirst, performance.now() - t0);
  await page.waitForFunction(() => window.dialtone.state === 'ended');
  const first = await page.evaluate(() => window.dialtone.ended.run_ms);
  wasm = Math.min(wasm, first);
  // Play again: the same page, its WebAssembly compiled by now with the browser's optimizing tier.
  await page.click('#again');
  await page.waitForFunction((f) => window.dialtone.state === 'ended' &&
                             window.dialtone.ended && window.dialtone.ended.run_ms !== f, first);
  warm = Math.min(warm, await page.evaluate(() => window.dialtone.ended.run_ms));
  await page.close();
}
console.log(`native headless run: ${native.toFixed(0)} ms (process, best of 10); ` +
            `WebAssembly run: ${wasm.toFixed(0)} ms after a fresh load, ${warm.toFixed(0)} ms ` +
            `played again (best of 10 each); ratio ${(native / wasm).toFixed(2)} and ${
            (native / warm).toFixed(2)}`);

// Every process below this one (the browser's), with its CPU ticks and its kind.
function processes() {
  const all = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = (cmd.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
      const service = (cmd.match(/--utility-sub-type=([a-z.]+)/) || [null, ''])[1];
      all.push({pid: +pid, ppid: +f[1], ticks: +f[11] + +f[12], type: type + (service ?
                                                                        ':' + service : '')});
    } catch {
      // gone meanwhile
    }
  }
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of all) {
      if (!mine.has(p.pid) && mine.has(p.ppid)) {
        mine.add(p.pid);
        grew = true;
      }
    }
  }
  return all.filter((p) => p.pid !== process.pid && mine.has(p.pid));
}
function ticksByKind(list) {
  const out = {};
  for (const p of list) out[p.type] = (out[p.type] || 0) + p.ticks;
  return out;
}

const page = await browser.newPage({viewport: {width: 1280, height: 960}});
const t0 = performance.now();
await page.goto(`${origin}/index.html?clock=${clock}`);
await page.waitForFunction(() => window.dialtone.state === 'ready', null, {polling: 1});
const toOverlay = performance.now() - t0;
const before = ticksByKind(processes());
const click = performance.now();
await page.click('#play');
await page.waitForFunction(() => window.dialtone.shown.frames > 0, null, {polling: 1});
const toFirst = performance.now() - click;
await page.waitForFunction(() => window.dialtone.shown.t_us >= 16000000, null,
                           {polling: 100, timeout: 60000});
const seconds = (performance.now() - click) / 1000;
const after = ticksByKind(processes());
const hz = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout) || 100;
let total = 0;
for (const [kind, ticks] of Object.entries(after)) {
  const used = (ticks - (before[kind] || 0)) / hz;
  total += used;
  console.log(`  ${kind.padEnd(34)} ${(100 * used / seconds).toFixed(1)} % of a core`);
}
console.log(`browser while playing: ${(100 * total / seconds).toFixed(1)} % of a core over ${
            seconds.toFixed(1)} s`);
await page.close();

// The floor: a page that only runs a silent AudioWorklet, measured the same way.
const blank = await browser.newPage();
await blank.setContent('<button id="go">go</button>');
await blank.evaluate(() => {
  document.getElementById('go').onclick = async () => {
    const ctx = new AudioContext();
    const source = 'class Quiet extends AudioWorkletProcessor { process() { return true; } }' +
        ' registerProcessor("quiet", Quiet);';
    await ctx.audioWorklet.addModule('data:text/javascript;base64,' + btoa(source));
    new AudioWorkletNode(ctx, 'quiet', {outputChannelCount: [1]}).connect(ctx.destination);
  };
});
await blank.click('#go');
await blank.waitForTimeout(1000);
const floorBefore = ticksByKind(processes());
await blank.waitForTimeout(10000);
const floorAfter = ticksByKind(processes());
let floor = 0;
for (const [kind, ticks] of Object.entries(floorAfter)) floor += ticks - (floorBefore[kind] || 0);
console.log(`a page with only a silent AudioWorklet: ${(100 * floor / hz / 10).toFixed(1)} % of a ` +
            'core');
console.log(`load to the start overlay: ${toOverlay.toFixed(0)} ms; click to the first picture: ${
            toFirst.toFixed(0)} ms; ?virtual=1 load to the first picture: ${
            virtualFirst.toFixed(0)} ms`);
await browser.close();
server.close();
fs.rmSync(work, {recursive: true, force: true});
