// The CPU use of the page while the show plays in real time, measured in Debian's Chromium or
// Firefox ESR (headless), by process and by thread:
//   node measure_cpu.mjs --page DIR [--engine chromium|firefox] [--flags "CHROMIUM FLAGS"]
//                        [--runs N] [--window S]
// The page is served from 127.0.0.1; after the click it plays for 3 s, then utime + stime of
// every process of the browser and of each of their threads (/proc/PID/task/TID/stat) are read at
// the start and the end of a window of S seconds (10 unless told) while nothing talks to the
// page. "The tab" is the page's renderer process (its page thread, the machine's worker, the
// AudioWorklet, the compositor) with the GPU process and the audio service, which work for this
// one page only; the browser process (mostly the automation's traffic) is given apart. In Firefox
// (which composites and plays sound in processes of its own kinds) the whole browser is the
// figure. In each run the same is measured for the floor page (floor/: a silent AudioWorklet and
// an empty animation loop, the least any page with sound costs), and the show's page against it.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {serveFolder} from './static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = {flags: '', runs: '1', window: '10', engine: 'chromium'};
for (let i = 2; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const playwright = await import(path.join(here, 'node_modules/playwright-core/index.mjs'));
const windowSeconds = Number(args.window);
const hz = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout) || 100;
const firefox = args.engine === 'firefox';

// The page's folder and the floor page's, side by side.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-cpu-'));
fs.symlinkSync(path.resolve(args.page), path.join(root, 'page'));
fs.symlinkSync(path.join(here, 'floor'), path.join(root, 'floor'));
const {server, origin} = await serveFolder(root);

function ticksOf(stat) {
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return {ppid: +f[1], ticks: +f[11] + +f[12]};
}
// Every process below this one (the browser's) with its kind, its ticks and its threads' ticks.
function snapshot() {
  const all = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const {ppid, ticks} = ticksOf(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      let kind = (cmd.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
      // Firefox: -contentproc, its kind last.
      if (cmd.includes('-contentproc')) kind = 'firefox:' + cmd.split(/[\0 ]/).filter((a) => a).pop();
      const service = cmd.match(/--utility-sub-type=([A-Za-z.]+)/);
      if (service) kind += ':' + service[1];
      const threads = {};
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        try {
          const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
          const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
          threads[tid] = {name, ticks: ticksOf(stat).ticks};
        } catch {
          // gone meanwhile
        }
      }
      all.push({pid: +pid, ppid, ticks, kind, threads});
    } catch {
      // gone meanwhile
    }
  }
  const mine = new Set([process.pid]);
  for (let grew = true; grew;) {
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
function usage(before, after, rendererPid) {
  const was = new Map(before.map((p) => [p.pid, p]));
  const kinds = {};
  const threads = {};
  for (const p of after) {
    const b = was.get(p.pid);
    const kind = p.kind === 'renderer' ? (p.pid === rendererPid ? 'renderer' : 'renderer:other')
                                       : p.kind;
    kinds[kind] = (kinds[kind] || 0) + (p.ticks - (b ? b.ticks : 0));
    for (const [tid, t] of Object.entries(p.threads)) {
      const bt = b && b.threads[tid] ? b.threads[tid].ticks : 0;
      const key = `${kind}/${t.name}`;
      threads[key] = (threads[key] || 0) + t.ticks - bt;
    }
  }
  const percent = (ticks) => 100 * ticks / hz / windowSeconds;
  const out = {kinds: {}, threads: {}};
  for (const [k, v] of Object.entries(kinds)) out.kinds[k] = percent(v);
  for (const [k, v] of Object.entries(threads)) if (v > 0) out.threads[k] = percent(v);
  const tabKinds = ['renderer', 'gpu-process', 'utility:audio.mojom.AudioService'];
  out.all = Object.values(out.kinds).reduce((s, v) => s + v, 0);
  out.tab = firefox ? out.all : tabKinds.reduce((s, k) => s + (out.kinds[k] || 0), 0);
  return out;
}
// The renderer of the page: the renderer process whose threads include a dedicated worker or an
// audio worklet started after `before` (the newest renderer otherwise).
function rendererOf(list, known) {
  const renderers = list.filter((p) => p.kind === 'renderer' && !known.has(p.pid));
  const all = renderers.length ? renderers : list.filter((p) => p.kind === 'renderer');
  return all.sort((a, b) => b.pid - a.pid)[0].pid;
}
function print(label, u) {
  console.log(`${label}: the tab ${u.tab.toFixed(1)} % of a core, the whole browser ${
              u.all.toFixed(1)} %`);
  for (const [k, v] of Object.entries(u.kinds).sort((a, b) => b[1] - a[1])) {
    if (v > 0) console.log(`    ${k.padEnd(40)} ${v.toFixed(1)} %`);
  }
  for (const [k, v] of Object.entries(u.threads).sort((a, b) => b[1] - a[1]).slice(0, 14)) {
    console.log(`      ${k.padEnd(50)} ${v.toFixed(1)} %`);
  }
}

// Firefox plays sound only through a sound server: a private one with a silent sink.
const env = {...process.env};
let soundServer = null;
if (firefox) {
  env.HOME = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-cpu-home-'));
  env.XDG_RUNTIME_DIR = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-cpu-sound-'));
  soundServer = spawn('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '-n',
                                     '--load=module-null-sink sink_name=silent',
                                     '--load=module-native-protocol-unix'],
                      {env, stdio: 'ignore'});
  for (let i = 0; i < 100 && !fs.existsSync(path.join(env.XDG_RUNTIME_DIR, 'pulse', 'native')); i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
const flags = args.flags.split(' ').filter((f) => f);
const command = firefox ? 'firefox-esr' : 'chromium';
const browser = await playwright[firefox ? 'firefox' : 'chromium'].launch({
  executablePath: spawnSync('sh', ['-c', `command -v ${command}`], {encoding: 'utf8'}).stdout.trim(),
  env, ...(firefox ? {channel: 'moz-firefox'} : {args: ['--no-sandbox', ...flags]}),
});
console.log(`${command} ${firefox ? '' : 'flags: --no-sandbox ' + flags.join(' ')} (headless); ` +
            `load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

// The CPU of one page over the window, from 3 s after its click.
async function measure(url, ready, click, what) {
  const known = new Set(snapshot().map((p) => p.pid));
  const page = await browser.newPage({viewport: {width: 1280, height: 960}});
  await page.goto(url);
  await page.waitForFunction(ready, null, {polling: 20});
  await page.click(click);
  await page.waitForTimeout(3000);
  const before = snapshot();
  await page.waitForTimeout(windowSeconds * 1000);
  const after = snapshot();
  const label = await what(page);
  const u = usage(before, after, firefox ? 0 : rendererOf(after, known));
  print(label, u);
  await page.close();
  return u;
}

for (let run = 0; run < Number(args.runs); run++) {
  const show = await measure(`${origin}/page/index.html?clock=12:00:00.30`,
                             () => window.dialtone.state === 'ready', '#play', async (page) => {
                               const s = await page.evaluate(() => ({
                                 frames: window.dialtone.shown.frames,
                                 t_us: window.dialtone.shown.t_us,
                                 starved: window.dialtone.sound.starved,
                                 from_us: window.dialtone.sound.from_us}));
                               return `the show, seconds 3 to ${3 + windowSeconds} (${
                                 s.frames} pictures drawn by ${(s.t_us / 1e6).toFixed(1)} s, ${
                                 s.starved} dry-outs, the sound from ${
                                 (s.from_us / 1e6).toFixed(2)} s)`;
                             });
  const floor = await measure(`${origin}/floor/index.html`, () => true, '#go',
                              async () => 'the floor page (a silent AudioWorklet, an empty ' +
                                          'animation loop)');
  console.log(`run ${run + 1}: the show ${(show.tab / floor.tab).toFixed(2)} x the floor` +
              (firefox ? '' : ` (the whole browser: ${(show.all / floor.all).toFixed(2)} x)`));
}
await browser.close();
server.close();
if (soundServer) soundServer.kill();
fs.rmSync(root, {recursive: true, force: true});
