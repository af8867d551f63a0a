// The web page in Debian's Chromium or Firefox (headless), driven by playwright-core, served by a static
// server of this script's own on 127.0.0.1, against the native program's runs of the same shows.
//
//   node browser_test.mjs GROUP --page DIR --dialtone BIN --pack-tool BIN --fixture DIR
//        --picture-match PY
//   GROUP: deterministic  ?virtual=1 gives the trace of `dialtone --headless --trace` (the
//                         default pack, the fixture pack, other options), and so does a folder
//                         and a single file from `dialtone-pack web`
//          realtime       the show in real time: the picture at 4 s, the sound, the trace, the exit
//                         screen, and Space ending the final wait of a show with a long last clip
//          stall          the machine's worker held up for 1.5 s: the show falls behind and goes
//                         on at its own pace, no tick skipped, no sound left out
//          packs          a broken pack dropped on the page or named by ?pack= shows the message
//                         `dialtone --pack` gives and plays nothing; fullscreen; the single file
//                         plays from the disk
//          soundless      with no audio output the page plays without sound (Firefox with no
//                         sound server)
//          site           the page from dialtone-pack web on a host as a sysop's is: plain http
//                         under a real name, files missing, JavaScript off, a slow line, a
//                         Content-Security-Policy, taps and Tab, the exit screen as text, the
//                         icon, and ?pack= naming another site
//   --engine chromium (the default) or firefox: Debian's Chromium or Firefox ESR, headless
// Exits 77 (skipped) when playwright-core or the web build is missing, 1 when a check fails.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {cspPolicy, serveFolder} from './static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = {group: process.argv[2]};
for (let i = 3; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}

// The engine: Debian's Chromium by default; `--engine firefox` drives Debian's Firefox ESR over
// WebDriver BiDi instead.
const engine = args.engine || 'chromium';
const engines = {
  // dialtone.test is 127.0.0.1 under a name that is not the local host's: a page from there is
  // not a secure one, as a site's over plain http is not.
  chromium: {command: 'chromium', type: 'chromium', options: {
    args: ['--no-sandbox', '--autoplay-policy=user-gesture-required',
           '--host-resolver-rules=MAP dialtone.test 127.0.0.1']}},
  firefox: {command: 'firefox-esr', type: 'firefox', options: {
    channel: 'moz-firefox', firefoxUserPrefs: {'network.dns.localDomains': 'dialtone.test'}}},
};
if (!engines[engine]) throw new Error('no engine ' + engine);
let browserType;
try {
  browserType = (await import(path.join(here, 'node_modules/playwright-core/index.mjs')))[
      engines[engine].type];
} catch {
  console.log('skip: playwright-core is not installed (npm ci in tests/web)');
  process.exit(77);
}
if (!fs.existsSync(path.join(args.page, 'dialtone.wasm'))) {
  console.log(`skip: the web page is not built (${args.page}/dialtone.wasm)`);
  process.exit(77);
}
const browserPath = spawnSync('sh', ['-c', `command -v ${engines[engine].command}`],
                              {encoding: 'utf8'}).stdout.trim();
if (!browserPath) {
  console.log(`skip: no ${engines[engine].command}`);
  process.exit(77);
}

const clock = '12:00:00.30';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-web-'));
let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'}  ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
  return ok;
}

function run(command, argv, options = {}) {
  const r = spawnSync(command, argv, {encoding: 'utf8', maxBuffer: 1 << 28, ...options});
  if (r.error) throw r.error;
  return r;
}
function nativeRun(name, extra) {
  const trace = path.join(work, name + '.jsonl');
  const empty = path.join(work, 'dos');
  fs.mkdirSync(empty, {recursive: true});
  const r = run(args.dialtone,
                ['--headless', '--clock', clock, '--dir', empty, '--trace', trace, ...extra]);
  return {status: r.status, stderr: r.stderr, trace: fs.readFileSync(trace, 'utf8')};
}

// ---- the static server: the page's folder and this test's files ------------------------------

const served = path.join(work, 'site');
fs.cpSync(args.page, path.join(served, 'page'), {recursive: true});
const {server, origin} = await serveFolder(served);

// Firefox plays sound only through a sound server: for the real-time checks it gets a private
// one with a silent sink, started here and stopped at the end (the "soundless" group goes without).
let soundServer = null;
const browserEnv = {...process.env};
// Firefox refuses to start as root with a home folder someone else owns (sudo keeps HOME): it
// gets one of its own.
if (engine === 'firefox') {
  browserEnv.HOME = path.join(work, 'home');
  fs.mkdirSync(browserEnv.HOME);
}
if (engine === 'firefox' && (args.group === 'realtime' || args.group === 'site')) {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'dialtone-sound-'));
  soundServer = spawn('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '-n',
                                     '--load=module-null-sink sink_name=silent',
                                     '--load=module-native-protocol-unix'],
                      {env: {...process.env, XDG_RUNTIME_DIR: runtime}, stdio: 'ignore'});
  soundServer.runtime = runtime;
  soundServer.on('error', () => {});
  browserEnv.XDG_RUNTIME_DIR = runtime;
  for (let i = 0; i < 100 && !fs.existsSync(path.join(runtime, 'pulse', 'native')); i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!fs.existsSync(path.join(runtime, 'pulse', 'native'))) {
    console.log('skip: no sound server for Firefox (pulseaudio)');
    soundServer.kill();
    process.exit(77);
  }
}
if (args.group === 'soundless') {
  browserEnv.XDG_RUNTIME_DIR = path.join(work, 'no-sound');
  fs.mkdirSync(browserEnv.XDG_RUNTIME_DIR, {mode: 0o700});
  browserEnv.PULSE_SERVER = 'unix:' + path.join(browserEnv.XDG_RUNTIME_DIR, 'none');
}
const browser = await browserType.launch({executablePath: browserPath, env: browserEnv,
                                         ...engines[engine].options});

async function openPage(url, viewport = {width: 1000, height: 800}) {
  const page = await browser.newPage({viewport});
  page.on('pageerror', (e) => console.log('  page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().includes('404')) console.log('  console: ' + m.text());
  });
  await page.goto(url);
  return page;
}
async function waitState(page, states, timeout = 120000) {
  await page.waitForFunction((s) => s.includes(window.dialtone.state), states, {timeout});
  return page.evaluate(() => window.dialtone.state);
}

// ---- traces ------------------------------------------------------------------------------------

function events(trace) {
  return trace.split('\n').filter((l) => l).map((l) => JSON.parse(l));
}
const isOpl = (e) => e.ev === 'port_out' && (e.port === 0x388 || e.port === 0x389);
const isDsp = (e) => e.ev === 'port_out' && e.port >= 0x220 && e.port <= 0x22F;
function firstDifference(a, b) {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) {
    if (JSON.stringify(a[i]) !== JSON.stringify(b[i])) {
      return `#${i}: ${JSON.stringify(a[i])} vs native ${JSON.stringify(b[i])}`;
    }
  }
  return '';
}
// The page's trace against the native one: frame hashes, OPL2 and DSP port writes with their
// times, the exit code, and then the whole trace.
function compareTraces(what, pageTrace, nativeTrace) {
  const p = events(pageTrace), n = events(nativeTrace);
  const pick = (list, f) => list.filter(f);
  const frames = (e) => e.ev === 'frame';
  const exit = (l) => l.filter((e) => e.ev === 'exit').map((e) => e.code);
  check(firstDifference(pick(p, frames), pick(n, frames)) === '',
        `${what}: the frame hashes (${pick(n, frames).length})`,
        firstDifference(pick(p, frames), pick(n, frames)));
  check(firstDifference(pick(p, isOpl), pick(n, isOpl)) === '',
        `${what}: the OPL2 port writes (${pick(n, isOpl).length})`,
        firstDifference(pick(p, isOpl), pick(n, isOpl)));
  check(firstDifference(pick(p, isDsp), pick(n, isDsp)) === '',
        `${what}: the DSP port writes (${pick(n, isDsp).length})`,
        firstDifference(pick(p, isDsp), pick(n, isDsp)));
  check(JSON.stringify(exit(p)) === JSON.stringify(exit(n)) && exit(n).length === 1,
        `${what}: the exit code`, `${exit(p)} vs native ${exit(n)}`);
  check(pageTrace === nativeTrace, `${what}: the whole trace, byte for byte (${n.length} events)`,
        firstDifference(p, n));
}

async function virtualRun(url) {
  const page = await openPage(url);
  const state = await waitState(page, ['ended', 'error']);
  const result = await page.evaluate(() => ({trace: dialtone.trace, message: dialtone.message,
                                             shown: dialtone.shown}));
  await page.close();
  return {state, ...result};
}

// ---- packs made for the tests --------------------------------------------------------------

function buildFixture(dir, name) {
  const out = path.join(served, 'page', name);
  const r = run(args['pack-tool'], ['build', dir, '-o', out]);
  if (r.status !== 0) throw new Error(`${name}: ${r.stderr}`);
  return out;
}
// The fixture show with a closing clip of six seconds: its final wait lasts seconds.
function longClipFixture() {
  const dir = path.join(work, 'long-show');
  fs.cpSync(args.fixture, dir, {recursive: true});
  const rate = 8000, samples = rate * 6;
  const wav = Buffer.alloc(44 + samples);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + samples, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate, 28);
  wav.writeUInt16LE(1, 32);
  wav.writeUInt16LE(8, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(samples, 40);
  for (let i = 0; i < samples; i++) {
    wav[44 + i] = 128 + Math.round(60 * Math.sin(2 * Math.PI * 440 * i / rate));
  }
  fs.writeFileSync(path.join(dir, 'call.wav'), wav);
  return buildFixture(dir, 'long.pack');
}

// ---- the groups ----------------------------------------------------------------------------

async function deterministic() {
  const tiny = buildFixture(args.fixture, 'tiny.pack');
  const cases = [
    {what: 'default pack', query: '', native: []},
    {what: 'fixture pack', query: '&pack=tiny.pack', native: ['--pack', tiny]},
    {what: 'fast profile without a Sound Blaster', query: '&profile=fast&nosb',
     native: ['--profile', 'fast', '--no-sb']},
  ];
  for (const c of cases) {
    const nat = nativeRun(c.what.replace(/ /g, '-'), c.native);
    const started = performance.now();
    const r = await virtualRun(`${origin}/page/index.html?virtual=1&clock=${clock}${c.query}`);
    const wall = performance.now() - started;
    if (!check(r.state === 'ended', `${c.what}: the page ran to the end`, r.message)) continue;
    compareTraces(c.what, r.trace, nat.trace);
    console.log(`      page load to the end: ${wall.toFixed(0)} ms`);
  }

  // dialtone-pack web: a folder over http and one file from the disk play as the page does.
  const nat = nativeRun('fixture-again', ['--pack', tiny]);
  const folder = path.join(served, 'sysop-site');
  let r = run(args['pack-tool'], ['web', tiny, folder, '--page', args.page]);
  check(r.status === 0, 'dialtone-pack web writes a folder', r.stderr);
  const single = path.join(work, 'sysop-show.html');
  r = run(args['pack-tool'], ['web', '--single-file', tiny, single, '--page', args.page]);
  check(r.status === 0, 'dialtone-pack web --single-file writes one file', r.stderr);
  for (const [what, url] of [['the folder over http', `${origin}/sysop-site/index.html`],
                             ['the single file from the disk', `file://${single}`]]) {
    const p = await virtualRun(`${url}?virtual=1&clock=${clock}`);
    if (check(p.state === 'ended', `dialtone-pack web, ${what}: ran to the end`, p.message)) {
      check(p.trace === nat.trace, `dialtone-pack web, ${what}: the trace of dialtone --pack`,
            firstDifference(events(p.trace), events(nat.trace)));
    }
  }
}

// What the page shows in the picture's rectangle, as a PNG file (a screenshot: the browser's
// own scaling of the canvas), and where the canvas stands.
async function grabPicture(page, file) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('display');
    const box = c.getBoundingClientRect();
    const dpr = devicePixelRatio;
    return {t_us: window.dialtone.shown.t_us, dpr,
            box: {x: box.x * dpr, y: box.y * dpr, width: box.width * dpr, height: box.height * dpr},
            want: window.dialtonePictureRect(innerWidth * dpr, innerHeight * dpr),
            rendering: getComputedStyle(c).imageRendering,
            around: getComputedStyle(document.getElementById('screen')).backgroundColor};
  });
  await page.screenshot({path: file, clip: {x: got.box.x / got.dpr, y: got.box.y / got.dpr,
                                            width: got.box.width / got.dpr,
                                            height: got.box.height / got.dpr}});
  return got;
}
function pictureMatches(what, shot, reference) {
  const r = run('/usr/bin/python3', [args['picture-match'], 'image', shot, reference]);
  return check(r.status === 0, what, r.stdout.trim().split('\n').join('; '));
}
function frameAt(framesDir, seconds) {
  return run('/usr/bin/python3', [args['picture-match'], 'frame-at', framesDir, String(seconds)])
      .stdout.trim();
}

// RMS of each 50 ms of a 16-bit mono WAV file, from `from_s` seconds on.
function wavEnvelope(file, from_s = 0) {
  const b = fs.readFileSync(file);
  let at = 12, rate = 0, data = null;
  while (at + 8 <= b.length) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = b.readUInt32LE(at + 12);
    if (id === 'data') data = b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  const block = rate / 20, out = [];
  for (let s = Math.round(from_s * rate) * 2; s + block * 2 <= data.length; s += block * 2) {
    let sum = 0;
    for (let i = 0; i < block; i++) sum += (data.readInt16LE(s + i * 2) / 32768) ** 2;
    out.push(Math.sqrt(sum / block));
  }
  return out;
}
function correlation(a, b) {
  const n = Math.min(a.length, b.length);
  const ma = a.slice(0, n).reduce((s, v) => s + v, 0) / n;
  const mb = b.slice(0, n).reduce((s, v) => s + v, 0) / n;
  let sab = 0, saa = 0, sbb = 0;
  for (let i = 0; i < n; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) ** 2;
    sbb += (b[i] - mb) ** 2;
  }
  return sab / Math.sqrt(saa * sbb);
}

async function realtime() {
  const frames = path.join(work, 'frames');
  const nat = nativeRun('realtime-default', ['--frames', frames, '--wav',
                                             path.join(work, 'sb.wav')]);
  const song = nativeRun('realtime-nosb', ['--no-sb', '--wav', path.join(work, 'nosb.wav')]);
  void song;

  const loadStart = performance.now();
  const page = await openPage(`${origin}/page/index.html?clock=${clock}`);
  await waitState(page, ['ready'], 30000);
  const title = await page.evaluate(() => document.getElementById('title').textContent);
  check(title.length > 0 && (await page.isVisible('#start')),
        'the start overlay shows the show\'s name', title);
  await page.click('#play');
  const clickAt = performance.now();
  await page.waitForFunction(() => window.dialtone.shown.frames > 0, null,
                             {timeout: 10000, polling: 10});
  // The wall clock from the first picture on: starting the sound output takes its own time.
  const first = {at: performance.now(), t_us: await page.evaluate(() => dialtone.shown.t_us)};
  console.log(`      page load to the overlay: ${(clickAt - loadStart).toFixed(0)} ms;` +
              ` click to the first picture: ${(first.at - clickAt).toFixed(0)} ms`);

  await page.waitForFunction(() => window.dialtone.shown.t_us >= 4000000, null,
                             {timeout: 20000, polling: 10});
  const at4 = await grabPicture(page, path.join(work, 'at4.png'));
  const wall4 = (performance.now() - clickAt) / 1000;
  check(JSON.stringify(at4.box) === JSON.stringify({x: 20, y: 40, width: 960, height: 720}) &&
        JSON.stringify(at4.want) === JSON.stringify(at4.box) &&
        at4.rendering === 'pixelated' && at4.around === 'rgb(0, 0, 0)',
        'the picture is 4:3 at the largest whole scale, nearest pixel, black around it',
        `in 1000 x 800: picture at ${JSON.stringify(at4.box)}, ${at4.rendering}, ${at4.around}`);
  pictureMatches(`the canvas at ${(at4.t_us / 1e6).toFixed(3)} s of virtual time (${
                 wall4.toFixed(2)} s after the click) is the native frame of that moment`,
                 path.join(work, 'at4.png'), frameAt(frames, at4.t_us / 1e6));

  await waitState(page, ['ended', 'error'], 60000);
  const end = await page.evaluate(() => ({ended: dialtone.ended, trace: dialtone.trace,
                                          sound: dialtone.sound}));
  const wallEnd = (performance.now() - first.at) / 1000;
  check(end.ended && end.ended.code === 0, 'the show ends with the program\'s code 0',
        JSON.stringify(end.ended));
  check(Math.abs(wallEnd - (end.ended.t_us - first.t_us) / 1e6) < 1.0,
        'the show keeps to the wall clock',
        `${((end.ended.t_us - first.t_us) / 1e6).toFixed(2)} s of virtual time in ${
            wallEnd.toFixed(2)} s from the first picture`);
  compareTraces('real time', end.trace, nat.trace);

  // The sound joins the picture when the browser gives it (Firefox takes a second or two): from
  // then on it is the native sound, 50 ms by 50 ms.
  const env = end.sound.envelope.map((e) => e[0]);
  const from_s = (end.sound.from_us || 0) / 1e6;
  const skip = Math.round(from_s * 20);
  const withClipsHeard = wavEnvelope(path.join(work, 'sb.wav'), from_s);
  const songOnlyHeard = wavEnvelope(path.join(work, 'nosb.wav'), from_s);
  const seconds = (a, b) => env.slice(Math.max(0, a * 20 - skip), b * 20 - skip);
  const mean = (l) => l.reduce((s, v) => s + v, 0) / Math.max(1, l.length);
  console.log(`      the sound joined at ${from_s.toFixed(3)} s of the show`);
  check(from_s < 2.5, 'the sound joins within the show\'s first seconds', `${from_s} s`);
  check(end.sound.rate > 0 && end.sound.received >= Math.floor((16 - from_s) * end.sound.rate),
        'the AudioWorklet received the whole show from there', `${end.sound.received} samples at ${
        end.sound.rate} Hz`);
  check(mean(seconds(Math.ceil(from_s + 0.5), 5)) > 0.01,
        'the song reaches the worklet (before any clip)',
        `RMS ${mean(seconds(Math.ceil(from_s + 0.5), 5)).toFixed(4)}`);
  check(correlation(env, withClipsHeard) > 0.95,
        'the sound\'s loudness follows the native run\'s, 50 ms by 50 ms',
        `correlation ${correlation(env, withClipsHeard).toFixed(3)}`);
  // Where the clips play, the page's sound is the native sound with the clips, not without.
  let toClips = 0, toSong = 0, windows = 0;
  for (let i = 0; i < Math.min(env.length, withClipsHeard.length); i++) {
    if (Math.abs(withClipsHeard[i] - songOnlyHeard[i]) < 0.02) continue;
    windows++;
    toClips += Math.abs(env[i] - withClipsHeard[i]);
    toSong += Math.abs(env[i] - songOnlyHeard[i]);
  }
  check(windows > 10 && toClips < 0.5 * toSong, 'the speech clips reach the worklet',
        `${windows} windows of 50 ms where the clips are heard; distance to the native sound ` +
        `with clips ${toClips.toFixed(3)}, without ${toSong.toFixed(3)}`);
  check(end.sound.starved <= 1, 'the worklet ran dry at most once',
        `${end.sound.starved} times`);

  await page.waitForTimeout(300);
  await grabPicture(page, path.join(work, 'end.png'));
  pictureMatches('the exit screen stays on the canvas', path.join(work, 'end.png'),
                 frameAt(frames, 1e6));
  check(await page.isVisible('#again'), 'a "play again" button is shown', '');
  await page.close();

  // Space in the final wait of a show whose last clip plays on for seconds.
  const long = longClipFixture();
  const longNative = events(nativeRun('long', ['--pack', long]).trace);
  const textAt = longNative.find((e) => e.ev === 'video_mode' && e.mode === 3).t_us;
  const exitAt = longNative.find((e) => e.ev === 'exit').t_us;
  const p2 = await openPage(`${origin}/page/index.html?clock=${clock}&pack=long.pack`);
  await waitState(p2, ['ready'], 30000);
  await p2.click('#play');
  await p2.waitForFunction(() => window.dialtone.shown.mode === 3 &&
                           window.dialtone.shown.t_us > 3000000, null,
                           {timeout: 40000, polling: 20});
  await p2.waitForTimeout(500);
  await p2.keyboard.press('Space');
  await waitState(p2, ['ended', 'error'], 20000);
  const e2 = await p2.evaluate(() => ({ended: dialtone.ended, trace: dialtone.trace}));
  const ev2 = events(e2.trace);
  const key = ev2.find((e) => e.ev === 'key_press');
  const exit2 = ev2.find((e) => e.ev === 'exit');
  check(key && key.key === 0x3920 && key.t_us > textAt && exit2 && exit2.t_us < exitAt - 1e6 &&
        exit2.t_us - key.t_us < 200000,
        'Space ends the final wait',
        `text mode at ${textAt / 1e6} s, the clip would end the wait at ${exitAt / 1e6} s; ` +
        `Space at ${key && key.t_us / 1e6} s, exit at ${exit2 && exit2.t_us / 1e6} s`);
  check(ev2.some((e) => e.ev === 'key_read' && e.key === 0x3920),
        'the program read the key', '');
  await p2.close();
}

async function dropFile(page, name, bytes) {
  await page.evaluate(({name, data}) => {
    const raw = atob(data);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    const target = document.getElementById('screen');
    target.dispatchEvent(new DragEvent('dragover', {dataTransfer: transfer, bubbles: true}));
    target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  }, {name, data: Buffer.from(bytes).toString('base64')});
}

async function packs() {
  const good = fs.readFileSync(path.join(served, 'page', 'show.pack'));
  const broken = Buffer.from(good);
  broken[100] ^= 0xFF;
  broken[101] ^= 0xFF;
  const brokenFile = path.join(served, 'page', 'broken.pack');
  fs.writeFileSync(brokenFile, broken);
  const nat = run(args.dialtone, ['--headless', '--pack', brokenFile]);
  const nativeMessage = nat.stderr.trim().replace(/^dialtone: --pack: /, '');
  check(nat.status === 2 && nativeMessage.startsWith(brokenFile + ': '),
        'the native program refuses the broken pack', nat.stderr.trim());
  const want = (name) => name + nativeMessage.slice(brokenFile.length);

  // Dropped on a page that is playing: the show stops and only the message stays.
  const page = await openPage(`${origin}/page/index.html?clock=${clock}`);
  await waitState(page, ['ready'], 30000);
  await page.click('#fullscreen');
  const full = await page.evaluate(() => document.fullscreenElement &&
                                   document.fullscreenElement.id);
  check(full === 'screen', 'the fullscreen button puts the picture in fullscreen', full);
  await page.evaluate(() => document.exitFullscreen());
  await page.click('#play');
  await page.waitForFunction(() => window.dialtone.shown.frames > 0, null, {timeout: 10000});
  await dropFile(page, 'my-show.pack', broken);
  await waitState(page, ['error'], 20000);
  await page.waitForTimeout(500);
  const shown = await page.evaluate(() => ({message: document.getElementById('message-text')
                                               .textContent,
                                           visible: !document.getElementById('message').hidden,
                                           frames: window.dialtone.shown.frames,
                                           sound: window.dialtone.sound.received}));
  check(shown.visible && shown.message === want('my-show.pack'),
        'a broken pack dropped on the page shows the message dialtone --pack gives',
        JSON.stringify(shown.message));
  const canvasShown = await page.isVisible('#display');
  check(shown.frames === 0 && !canvasShown, 'and nothing of the show stays on the page',
        `${shown.frames} frames, canvas ${canvasShown ? 'shown' : 'hidden'}`);
  await page.waitForTimeout(500);
  const later = await page.evaluate(() => window.dialtone.sound.received);
  check(later === shown.sound, 'and no sound follows', `${shown.sound} then ${later} samples`);

  // A good pack dropped then plays.
  await dropFile(page, 'tiny.pack', fs.readFileSync(buildFixture(args.fixture, 'tiny.pack')));
  await page.waitForFunction(() => window.dialtone.state === 'playing' &&
                             window.dialtone.shown.frames > 0, null, {timeout: 20000});
  check(await page.evaluate(() => window.dialtone.title) === 'Tiny Show',
        'a good pack dropped after it plays', '');
  await page.close();

  // Named in the address.
  const byUrl = await virtualRun(`${origin}/page/index.html?virtual=1&pack=broken.pack`);
  check(byUrl.state === 'error' && byUrl.message === want('broken.pack'),
        '?pack= with a broken pack shows the same message', JSON.stringify(byUrl.message));
  const missing = await virtualRun(`${origin}/page/index.html?virtual=1&pack=nowhere.pack`);
  check(missing.state === 'error' && missing.message.startsWith('nowhere.pack: cannot read'),
        '?pack= naming nothing says so', JSON.stringify(missing.message));
  const badClock = await virtualRun(`${origin}/page/index.html?virtual=1&clock=25:00`);
  check(badClock.state === 'error' && badClock.message.includes('clock: "25:00"'),
        '?clock= that is no time of day says so', JSON.stringify(badClock.message));

  // The single file plays from the disk in real time: pictures and sound.
  const single = path.join(work, 'show.html');
  run(args['pack-tool'], ['web', '--single-file', path.join(served, 'page', 'show.pack'), single,
                          '--page', args.page]);
  const p3 = await openPage(`file://${single}?clock=${clock}`);
  await waitState(p3, ['ready'], 30000);
  await p3.click('#play');
  await p3.waitForFunction(() => window.dialtone.shown.t_us > 2500000 &&
                           window.dialtone.sound.received > 0, null, {timeout: 20000});
  const s3 = await p3.evaluate(() => window.dialtone.sound);
  check(s3.envelope.some((e) => e[0] > 0.01),
        'the single file from the disk plays its pictures and its sound',
        `${s3.received} samples`);
  await p3.close();
}

// The machine's worker held up for 1.5 s, as a busy or hidden tab's can be: the output runs dry
// and the show falls behind, then goes on from where it was at its own pace (slower than real
// time by the time lost): no tick is skipped to catch up and no sound is left out.
async function stall() {
  nativeRun('stall', ['--wav', path.join(work, 'stall.wav')]);
  const native = wavEnvelope(path.join(work, 'stall.wav'));
  const page = await openPage(`${origin}/page/index.html?clock=${clock}`);
  await waitState(page, ['ready'], 30000);
  await page.click('#play');
  const clickAt = performance.now();
  // Wall time since the click less the virtual time of the picture on the canvas, once a
  // picture of `t_us` or later is shown (pictures are shown when their sound is heard).
  async function lagAt(t_us) {
    await page.waitForFunction((t) => window.dialtone.shown.t_us >= t, t_us,
                               {timeout: 20000, polling: 10});
    const shown = await page.evaluate(() => window.dialtone.shown.t_us);
    return (performance.now() - clickAt) / 1000 - shown / 1e6;
  }
  const before = await lagAt(2000000);
  const held_ms = 1500;
  await page.workers()[0].evaluate((ms) => {
    for (const end = performance.now() + ms; performance.now() < end;) {
      // the worker is busy
    }
  }, held_ms);
  const after = await lagAt(4000000);
  const later = await lagAt(7000000);
  const sound = await page.evaluate(() => window.dialtone.sound);
  check(sound.starved >= 1, 'the sound output ran dry while the worker was held up',
        `${sound.starved} times`);
  check(after - before > 0.8 * held_ms / 1000,
        'the show fell behind by the time lost, rather than skipping ahead',
        `behind the wall clock by ${before.toFixed(2)} s before, ${after.toFixed(2)} s after`);
  check(Math.abs(later - after) < 0.3, 'and then goes on at its own pace',
        `behind by ${after.toFixed(2)} s at 4 s of virtual time, ${later.toFixed(2)} s at 7 s`);
  const env = sound.envelope.map((e) => e[0]);
  let worst = 0;
  for (let i = 0; i < Math.min(env.length, native.length); i++) {
    worst = Math.max(worst, Math.abs(env[i] - native[i]));
  }
  check(env.length >= 6 * 20 && correlation(env, native.slice(0, env.length)) > 0.99 &&
        worst < 0.01,
        'the sound received is the native sound, 50 ms by 50 ms, with nothing left out',
        `${(env.length / 20).toFixed(2)} s; correlation ${
        correlation(env, native.slice(0, env.length)).toFixed(4)}, largest difference ${
        worst.toFixed(4)}`);
  check(sound.received - sound.played < 0.3 * sound.rate,
        'the output played on from where it stopped', `${sound.received} samples received, ${
        sound.played} played`);
  await page.close();
}

// A browser that has no audio output: the show plays in real time without sound.
async function soundless() {
  const page = await openPage(`${origin}/page/index.html?clock=${clock}`);
  await waitState(page, ['ready'], 30000);
  await page.click('#play');
  const clickAt = performance.now();
  await page.waitForFunction(() => window.dialtone.shown.t_us >= 3000000, null,
                             {timeout: 20000, polling: 20});
  const wall = (performance.now() - clickAt) / 1000;
  const s = await page.evaluate(() => ({shown: dialtone.shown, sound: dialtone.sound,
                                        state: dialtone.state}));
  if (s.sound.rate > 0) {
    console.log(`skip: ${engine} has an audio output on this machine (${s.sound.rate} Hz)`);
    await page.close();
    return 77;
  }
  check(s.state === 'playing' && s.shown.frames > 0, 'without an audio output the show plays',
        JSON.stringify(s.shown));
  // The picture waits for no sound: 3 s of the show within the output's 2 s wait and 3 s more.
  check(wall < 6.0, 'and keeps to the wall clock once it gave up the sound',
        `3 s of virtual time ${wall.toFixed(2)} s after the click`);
  await page.close();
}

// ---- the page on a sysop's site ---------------------------------------------------------------

// The text screen an ANSI file draws: 25 rows of 80 bytes (cursor moves, CR, LF; colours left
// out), for the page's exit screen as text.
function ansiScreen(bytes) {
  const rows = Array.from({length: 25}, () => new Array(80).fill(32));
  let r = 0, c = 0;
  for (let i = 0; i < bytes.length && bytes[i] !== 0x1A; i++) {
    const b = bytes[i];
    if (b === 0x1B && bytes[i + 1] === 0x5B) {
      let j = i + 2;
      while (j < bytes.length && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) j++;
      const numbers = bytes.subarray(i + 2, j).toString().split(';').map((n) => Number(n) || 1);
      if (bytes[j] === 0x48) [r, c] = [numbers[0] - 1, (numbers[1] || 1) - 1];
      i = j;
    } else if (b === 0x0D) {
      c = 0;
    } else if (b === 0x0A) {
      r++;
    } else if (r < 25) {
      rows[r][c] = b;
      if (++c === 80) [r, c] = [r + 1, 0];
    }
  }
  return rows;
}
// Whether the page's rows are the screen's cells: ASCII as it is, every other character of the
// screen as one and the same non-ASCII character wherever it stands.
function sameScreen(rows, cells) {
  if (!rows || rows.length !== 25) return 'no 25 rows';
  const seen = new Map();
  for (let r = 0; r < 25; r++) {
    const row = [...rows[r]];
    if (row.length !== 80) return `row ${r + 1} has ${row.length} characters`;
    for (let c = 0; c < 80; c++) {
      const b = cells[r][c], got = row[c];
      const ok = b < 128 ? got === String.fromCharCode(b)
                         : got.charCodeAt(0) >= 128 && (seen.get(b) || got) === got;
      seen.set(b, got);
      if (!ok) return `row ${r + 1} column ${c + 1}: ${JSON.stringify(got)} for byte ${b}`;
    }
  }
  return '';
}

// A part of a group: a part that throws (a page that never gets where it should) is a failed
// check, and the group goes on to the next part.
async function step(what, body) {
  try {
    await body();
  } catch (e) {
    check(false, what, e.message.split('\n')[0]);
  }
}

async function site() {
  const port = new URL(origin).port;
  const tiny = buildFixture(args.fixture, 'tiny.pack');
  const long = longClipFixture();
  const title = 'Tiny Show';
  const make = (pack, name, extra = []) => {
    const r = run(args['pack-tool'], ['web', pack, path.join(served, name), '--page', args.page,
                                      ...extra]);
    check(r.status === 0, `dialtone-pack web ${extra.join(' ')} writes ${name}`, r.stderr);
  };
  make(tiny, 'site');
  make(long, 'long-site');
  make(tiny, 'open-site', ['--allow-pack-from', `http://localhost:${port}`]);
  const missing = async (file, query = '') => {
    const page = await browser.newPage();
    await page.route('**/' + file, (r) => r.fulfill({status: 404, body: ''}));
    await page.goto(`${origin}/site/index.html${query}`);
    return page;
  };

  // The page's script missing: its fallback says so after a while (looked at last).
  const noScript = await missing('dialtone-page.js');
  const briefly = {timeout: 3000};

  // JavaScript off: the preview, the show's name and a line.
  await step('JavaScript off', async () => {
    // (Firefox over WebDriver BiDi takes JavaScript off only for a whole browser.)
    const offBrowser = engine === 'firefox'
        ? await browserType.launch({executablePath: browserPath, env: browserEnv,
                                    ...engines.firefox.options,
                                    firefoxUserPrefs: {'javascript.enabled': false}})
        : null;
    const off = await (offBrowser || browser).newContext({javaScriptEnabled: false});
    const offPage = await off.newPage();
    await offPage.goto(`${origin}/site/index.html`);
    const offText = (await offPage.textContent('#noscript', briefly)) || '';
    const offPicture = await offPage.locator('#noscript img').boundingBox().catch(() => null);
    check(await offPage.isVisible('#noscript') && offText.includes(title) &&
          offText.includes('JavaScript') && offPicture && offPicture.height > 100,
          'with JavaScript off the page shows the preview, the show\'s name and why',
          `${JSON.stringify(offText.trim().replace(/\s+/g, ' '))}, picture ${JSON.stringify(offPicture)}`);
    await off.close();
    if (offBrowser) await offBrowser.close();
  });

  // Each file of the machine missing: a message naming it and the server's answer.
  await step('missing files', async () => {
    for (const file of ['dialtone.wasm', 'dialtone-worker.js', 'dialtone.js']) {
      const page = await missing(file, '?virtual=1');
      const state = await waitState(page, ['error', 'ended'], 20000);
      const message = await page.evaluate(() => window.dialtone.message);
      check(state === 'error' && message.startsWith(file) && message.includes('404') &&
            !/abort/i.test(message), `${file} missing: the page says which file and why`,
            JSON.stringify(message));
      await page.close();
    }
  });

  // A pack over a slow line: progress while it loads.
  await step('a slow pack', async () => {
    const slow = await openPage(`${origin}/site/index.html?virtual=1&pack=/slow/site/show.pack`);
    const seen = await slow.waitForFunction(() => {
      const p = window.dialtone.progress;
      const text = document.getElementById('loading-text').textContent;
      return p && p.loaded > 0 && p.loaded < p.total && /\d+ %/.test(text) && text;
    }, null, {timeout: 10000, polling: 10}).then((h) => h.jsonValue(), () => '');
    check(seen !== '', 'a slow pack shows its progress', JSON.stringify(seen));
    await slow.close();
  });

  // ?pack= naming another site's pack: refused, unless the page's sysop allowed that site.
  await step('?pack= from another site', async () => {
    const foreign = `&pack=http://localhost:${port}/cors/site/show.pack`;
    const refused = await virtualRun(`${origin}/site/index.html?virtual=1${foreign}`);
    check(refused.state === 'error' && refused.message.includes('own site'),
          '?pack= naming another site\'s pack is refused', JSON.stringify(refused.message));
    const allowed = await virtualRun(`${origin}/open-site/index.html?virtual=1${foreign}`);
    check(allowed.state === 'ended', 'and played where the sysop allowed that site',
          JSON.stringify(allowed.message));
  });

  // Plain http under a real name: the picture at once, and the overlay says why there is no
  // sound and how to mend it.
  await step('plain http', async () => {
    const plain = await openPage(`http://dialtone.test:${port}/site/index.html`);
    await waitState(plain, ['ready'], 30000);
    await plain.click('#play');
    const clicked = performance.now();
    await plain.waitForFunction(() => window.dialtone.shown.frames > 0, null, {timeout: 5000})
        .catch(() => {});
    const firstPicture_ms = performance.now() - clicked;
    const said = await plain.evaluate(() => window.dialtone.soundProblem);
    check(firstPicture_ms < 1500 && said.includes('https') &&
          (await plain.isVisible('#notice')) && said.includes('dialtone.test'),
          'over plain http the picture plays and the page says the sound needs https',
          `first picture ${firstPicture_ms.toFixed(0)} ms after the click; ${JSON.stringify(said)}`);
    await plain.close();
  });

  // The sound output's file missing: the picture plays, the page says which file; once the file
  // is there, a tap on the picture brings the sound in.
  // (Taken from the folder: a worklet's fetch does not pass the test's routes.)
  await step('the sound output\'s file missing', async () => {
    make(tiny, 'quiet-site');
    const audioFile = path.join(served, 'quiet-site', 'dialtone-audio.js');
    const audioScript = fs.readFileSync(audioFile);
    fs.rmSync(audioFile);
    const quiet = await openPage(`${origin}/quiet-site/index.html?clock=${clock}`);
    await waitState(quiet, ['ready'], 30000);
    await quiet.click('#play');
    await quiet.waitForFunction(() => window.dialtone.shown.frames > 0 &&
                                window.dialtone.soundProblem, null, {timeout: 10000})
        .catch(() => {});
    const why = await quiet.evaluate(() => window.dialtone.soundProblem);
    check(why.includes('dialtone-audio.js') && why.includes('404'),
          'the sound output\'s file missing: the picture plays and the page says so',
          JSON.stringify(why));
    fs.writeFileSync(audioFile, audioScript);
    await quiet.click('#display');
    const joined = await quiet.waitForFunction(() => window.dialtone.sound.received > 0 &&
                                               window.dialtone.sound.from_us > 0, null,
                                               {timeout: 10000})
        .then(() => quiet.evaluate(() => window.dialtone.sound),
              async () => {
                const s = await quiet.evaluate(() => ({state: window.dialtone.state,
                                                       problem: window.dialtone.soundProblem,
                                                       shown: window.dialtone.shown,
                                                       sound: window.dialtone.sound}));
                console.log('      ' + JSON.stringify(s));
                return null;
              });
    check(joined && !(await quiet.isVisible('#notice')),
          'a later tap tries again, and the sound joins the show where it is',
          JSON.stringify(joined && {rate: joined.rate, from_us: joined.from_us,
                                    received: joined.received}));
    await quiet.close();
  });

  // Under the Content-Security-Policy a host may set, in real time: Tab moves on, a tap on the
  // picture is Space for the show's key check, and the exit screen is text over its picture.
  await step('the Content-Security-Policy, taps, Tab and the exit screen', async () => {
    const strict = await browser.newPage({viewport: {width: 1000, height: 800}});
    await strict.addInitScript(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation',
                                (e) => window.violations.push(e.violatedDirective + ' ' +
                                                              e.blockedURI));
    });
    await strict.goto(`${origin}/csp/long-site/index.html?clock=${clock}`);
    await waitState(strict, ['ready'], 30000);
    await strict.click('#play');
    await strict.waitForFunction(() => window.dialtone.shown.mode === 3 &&
                                 window.dialtone.shown.t_us > 3000000, null,
                                 {timeout: 40000, polling: 20});
    await strict.keyboard.press('Tab');
    const focused = await strict.evaluate(() => document.activeElement.tagName);
    await strict.waitForTimeout(300);
    const box = await strict.locator('#display').boundingBox();
    await strict.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await waitState(strict, ['ended', 'error'], 20000);
    const end = await strict.evaluate(() => ({
      trace: window.dialtone.trace, violations: window.violations, sound: window.dialtone.sound,
      rendering: getComputedStyle(document.getElementById('display')).imageRendering,
      rows: window.dialtone.screenText, label: document.getElementById('display').ariaLabel ||
          document.getElementById('display').getAttribute('aria-label'),
      icon: document.querySelector('link[rel=icon]') && document.querySelector('link[rel=icon]').href,
    }));
    check(end.violations.length === 0 && end.rendering === 'pixelated' && end.sound.received > 0,
          `the page plays, styled and with its sound, under ${cspPolicy}`,
          `violations ${JSON.stringify(end.violations)}, ${end.rendering}, ${
          end.sound.received} samples`);
    const ev = events(end.trace || '');
    const textAt = (ev.find((e) => e.ev === 'video_mode' && e.mode === 3) || {}).t_us;
    const press = ev.find((e) => e.ev === 'key_press');
    const exit = ev.find((e) => e.ev === 'exit');
    check(focused === 'BUTTON' && !ev.some((e) => e.ev === 'key_press' && e.key === 0x0F09),
          'Tab moves on to the page\'s buttons and does not reach the PC', focused);
    check(press && press.key === 0x3920 && press.t_us > textAt && exit &&
          exit.t_us - press.t_us < 200000 && ev.some((e) => e.ev === 'key_read' && e.key === 0x3920),
          'a tap on the picture is Space for the show\'s key check',
          `key ${press && press.key.toString(16)} at ${press && press.t_us / 1e6} s, exit at ${
          exit && exit.t_us / 1e6} s`);

    // The exit screen as text: cell over cell, selectable; the canvas named; the icon there.
    const screenFile = fs.readFileSync(path.join(args.fixture, 'exit.ans'));
    const differs = sameScreen(end.rows, ansiScreen(screenFile));
    const layer = await strict.evaluate(() => {
      const t = document.getElementById('screen-text');
      const c = document.getElementById('display').getBoundingClientRect();
      const b = t.getBoundingClientRect();
      window.getSelection().selectAllChildren(t);
      return {text: window.getSelection().toString(), visible: !t.hidden,
              same: [b.x - c.x, b.y - c.y, b.width - c.width, b.height - c.height]
                  .every((d) => Math.abs(d) < 0.5),
              rowHeight: t.firstElementChild && t.firstElementChild.getBoundingClientRect().height,
              height: c.height};
    });
    check(differs === '' && layer.visible && layer.same && layer.text.includes('call 555-0199') &&
          Math.abs(layer.rowHeight * 25 - layer.height) < 1,
          'the exit screen is there as text, each row over its row, to select',
          differs || JSON.stringify({...layer, text: layer.text.slice(0, 40)}));
    check(end.label === title, 'the picture is named by the show\'s title', end.label);
    const icon = end.icon ? await strict.evaluate((u) => fetch(u).then((r) => r.status), end.icon) : 0;
    check(icon === 200, 'the page\'s icon is there', `${end.icon}: ${icon}`);

    // "Play again" off the exit screen, where the picture fills the window.
    await strict.setViewportSize({width: 1280, height: 960});
    await strict.waitForTimeout(300);
    const again = await strict.locator('#again').boundingBox();
    const picture = await strict.locator('#display').boundingBox();
    const overlaps = again && picture && again.x < picture.x + picture.width &&
        picture.x < again.x + again.width && again.y < picture.y + picture.height &&
        picture.y < again.y + again.height;
    check(again && !overlaps && again.y + again.height <= 960,
          '"Play again" does not cover the exit screen', JSON.stringify({again, picture}));
    await strict.close();
  });

  // The script missing, seconds on: its fallback says what is wrong.
  await step('the script missing', async () => {
    const stuck = (await noScript.isVisible('.stuck')) ? await noScript.textContent('.stuck') : '';
    const shownName = await noScript.textContent('#loading .show-name').catch(() => '');
    const preview = await noScript.locator('#loading img').boundingBox().catch(() => null);
    check(stuck.includes('dialtone-page.js') && shownName === title && preview &&
          preview.height > 100, 'without its script the page shows the preview, the name and why',
          JSON.stringify({stuck: stuck.trim().replace(/\s+/g, ' '), shownName, preview}));
    await noScript.close();
  });
}

const groups = {deterministic, realtime, stall, packs, soundless, site};
let skipped = false;
try {
  if (!groups[args.group]) throw new Error('no test group ' + args.group);
  skipped = (await groups[args.group]()) === 77;
} catch (e) {
  check(false, 'the test ran', e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  if (soundServer) {
    soundServer.kill();
    fs.rmSync(soundServer.runtime, {recursive: true, force: true});
  }
  if (!process.env.WEB_TEST_KEEP) fs.rmSync(work, {recursive: true, force: true});
  else console.log('kept ' + work);
}
if (skipped && !failures) process.exit(77);
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
