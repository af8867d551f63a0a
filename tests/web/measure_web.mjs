// The web page's figures for docs/web.md, measured here in Debian's Chromium (headless):
//   node measure_web.mjs --page DIR --dialtone BIN --pack-tool BIN
// - the size of the folder `dialtone-pack web` writes for the default show, raw and gzipped
//   (each file at gzip -9, as a static host that compresses sends it);
// - the speed of the WebAssembly machine in ?virtual=1 against `dialtone --headless` on this
//   machine (the same run, the trace written in both; the median of seven native runs and of
//   eight page loads, the run after a fresh load and played again in the same page);
// - the time from the page's load to the start overlay, from the click to the first picture, and
//   in ?virtual=1 from the load to the first picture.
// The CPU use while the show plays is measured by measure_cpu.mjs.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {serveFolder} from './static_server.mjs';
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

// The native run, as `dialtone --headless --clock 12:00:00.30 --trace FILE` (with an empty DOS
// folder, as the page's): seven runs.
const dos = path.join(work, 'dos');
fs.mkdirSync(dos);
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
const nativeRuns = [];
for (let i = 0; i < 7; i++) {
  const t0 = performance.now();
  spawnSync(args.dialtone, ['--headless', '--clock', clock, '--dir', dos, '--trace',
                            path.join(work, 'native.jsonl')]);
  nativeRuns.push(performance.now() - t0);
}
const native = median(nativeRuns);

const {server, origin} = await serveFolder(site);
const browser = await chromium.launch({
  executablePath: spawnSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).stdout.trim(),
  args: ['--no-sandbox'],
});

const firstRuns = [], againRuns = [];
let virtualFirst = Infinity;
for (let i = 0; i < 8; i++) {
  const page = await browser.newPage({viewport: {width: 1280, height: 960}});
  const t0 = performance.now();
  await page.goto(`${origin}/index.html?virtual=1&clock=${clock}`);
  await page.waitForFunction(() => window.dialtone.shown.frames > 0, null, {polling: 1});
  virtualFirst = Math.min(virtualFirst, performance.now() - t0);
  await page.waitForFunction(() => window.dialtone.state === 'ended');
  const first = await page.evaluate(() => window.dialtone.ended.run_ms);
  firstRuns.push(first);
  // Play again: the same page, its WebAssembly compiled by now with the browser's optimizing tier.
  await page.click('#again');
  await page.waitForFunction((f) => window.dialtone.state === 'ended' &&
                             window.dialtone.ended && window.dialtone.ended.run_ms !== f, first);
  againRuns.push(await page.evaluate(() => window.dialtone.ended.run_ms));
  await page.close();
}
const wasm = median(firstRuns), warm = median(againRuns);
const list = (l) => l.map((v) => v.toFixed(0)).join(' ');
console.log(`load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
console.log(`native headless run: median ${native.toFixed(0)} ms of 7 (${list(nativeRuns)})`);
console.log(`WebAssembly run after a fresh load: median ${wasm.toFixed(0)} ms of 8 (${
            list(firstRuns)}); played again in the same page: median ${warm.toFixed(0)} ms (${
            list(againRuns)})`);
console.log(`ratio to native: ${(native / wasm).toFixed(2)} after a fresh load, ${
            (native / warm).toFixed(2)} played again`);

const page = await browser.newPage({viewport: {width: 1280, height: 960}});
const t0 = performance.now();
await page.goto(`${origin}/index.html?clock=${clock}`);
await page.waitForFunction(() => window.dialtone.state === 'ready', null, {polling: 1});
const toOverlay = performance.now() - t0;
const click = performance.now();
await page.click('#play');
await page.waitForFunction(() => window.dialtone.shown.frames > 0, null, {polling: 1});
const toFirst = performance.now() - click;
await page.close();
console.log(`load to the start overlay: ${toOverlay.toFixed(0)} ms; click to the first picture: ${
            toFirst.toFixed(0)} ms; ?virtual=1 load to the first picture: ${
            virtualFirst.toFixed(0)} ms`);
await browser.close();
server.close();
fs.rmSync(work, {recursive: true, force: true});
