// The page's worker: the virtual PC (dialtone.js and dialtone.wasm) runs here, off the page's
// thread, so that the show's busy loops never freeze the page. The machine's side of the calls
// below is src/frontends/web/wasm/.
//
// From the page:   init {moduleUrl, wasmUrl} or {wasmBinary}, and {canvas} when the page hands
//                  its canvas over (an OffscreenCanvas: the pictures are drawn here, the page's
//                  thread does nothing for them), pack {bytes, name},
//                  configure {clock, profile, nosb, hostHundredths},
//                  run {id, realTime, soundPort, soundRate}, sound {port, rate} (the output,
//                  when it comes after the run started), key {code, key, shift}, stop
// To the page:     ready, fatal {message, file (the file that did not load)}, pack {ok, title,
//                  message}, configured {message}, shown {run, t_us, mode} (a picture drawn on the
//                  canvas handed over) or, without one, frame {run, width, height, rgba, t_us,
//                  mode}; sound-joined {run, t_us}; ended {run, end, code, t_us, run_ms, trace,
//                  message (why a load was refused), mode, text (the text screen's rows)}
'use strict';

let machine = null;  // the emscripten module
let running = false;
const waiting = [];  // commands that came while a run was going
const keys = [];
let stopAsked = false;
let runId = 0;  // the page's number of the current run, on everything the run sends
let runStartedAt = 0;
// The sound output: the worklet's port, its rate, the samples sent and the worklet's reports.
let sound = null;
// The output when it came for a run that had not started yet.
let lateSound = null;
// Messages to the page held back until the sound of their moment is heard.
const held = [];
let heldTimer = 0;
// The page's canvas when it was handed over: {canvas, context}.
let display = null;
// Pictures drawn, kept for the next ones (a new one each time would be garbage by the megabyte).
const spareImages = [];

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

// The output samples the worklet has played by now, from its last report.
function playedNow() {
  if (!sound || sound.reportAt === 0) return 0;
  const since = (performance.now() - sound.reportAt) / 1000 * sound.rate;
  return Math.min(sound.sent, sound.played + Math.min(since, sound.queued));
}

function soundKeepsTime() {
  return sound !== null && sound.reportAt !== 0 && performance.now() - sound.reportAt < 400;
}

function releaseHeld() {
  heldTimer = 0;
  const played = playedNow();
  while (held.length && (!soundKeepsTime() || held[0].at <= played)) {
    held.shift().send();
  }
  if (held.length) {
    const wait = (held[0].at - played) / sound.rate * 1000;
    heldTimer = setTimeout(releaseHeld, Math.max(1, Math.min(wait, 50)));
  }
}

// Does `send` when the output has played `soundAt` samples (at once without sound).
function doAt(send, soundAt) {
  held.push({send, at: soundAt});
  if (!heldTimer) releaseHeld();
}
function postAt(message, soundAt, transfer) {
  doAt(() => post(message, transfer), soundAt);
}

function drawPicture(image, t_us, mode, run) {
  if (run !== runId) return;
  const canvas = display.canvas;
  if (canvas.width !== image.width || canvas.height !== image.height) {
    canvas.width = image.width;
    canvas.height = image.height;
  }
  display.context.putImageData(image, 0, 0);
  spareImages.push(image);
  post({type: 'shown', run, t_us, mode});
}

self.dialtoneHost = {
  postFrame(view, width, height, t_us, mode, soundAt) {
    if (display) {
      let image = spareImages.pop();
      if (image && image.width === width && image.height === height) {
        image.data.set(view);
      } else {
        image = new ImageData(new Uint8ClampedArray(view), width, height);
      }
      const run = runId;
      doAt(() => drawPicture(image, t_us, mode, run), soundAt);
      return;
    }
    const rgba = view.slice().buffer;
    postAt({type: 'frame', run: runId, width, height, rgba, t_us, mode}, soundAt, [rgba]);
  },
  postSound(view) {
    if (!sound) return;
    const samples = view.slice();
    sound.sent += samples.length;  // counted before the transfer empties it
    sound.port.postMessage({type: 'samples', samples}, [samples.buffer]);
  },
  nextKey() {
    const k = keys.shift();
    return k ? `${k.code}\n${k.key}\n${k.shift ? 1 : 0}` : null;
  },
  stopRequested() {
    return stopAsked;
  },
  soundAhead() {
    if (!soundKeepsTime()) return -1;
    return (sound.sent - playedNow()) / sound.rate * 1000;
  },
  // The output's rate when it has come since the run started (0: none yet).
  joinSound(t_us) {
    if (!sound) return 0;
    post({type: 'sound-joined', run: runId, t_us});
    return sound.rate;
  },
  runEnded(end, code, t_us, message, mode, text) {
    const trace = machine.FS.readFile('/run.jsonl', {encoding: 'utf8'});
    if (sound) sound.port.postMessage({type: 'end'});
    const run_ms = performance.now() - runStartedAt;
    postAt({type: 'ended', run: runId, end, code, t_us, run_ms, trace, message, mode, text},
           sound ? sound.sent : 0);
  },
};

// A file of the page that did not load: the page asks the server why and says so.
class MissingFile extends Error {
  constructor(file, message) {
    super(message);
    this.file = file;
  }
}

async function init(m) {
  const options = {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  if (m.wasmBinary) {
    options.wasmBinary = m.wasmBinary;
  } else {
    // Fetched here rather than by the module, whose message for a missing file is an abort.
    let response;
    try {
      response = await fetch(m.wasmUrl);
    } catch (e) {
      throw new MissingFile('dialtone.wasm', e.message);
    }
    if (!response.ok) {
      throw new MissingFile('dialtone.wasm', `HTTP ${response.status} ${response.statusText}`);
    }
    options.wasmBinary = await response.arrayBuffer();
  }
  // The single-file page hands over a worker with the module already in it.
  if (typeof createDialtone === 'undefined') {
    try {
      importScripts(m.moduleUrl);
    } catch (e) {
      throw new MissingFile('dialtone.js', e.message);
    }
  }
  machine = await createDialtone(options);
  post({type: 'ready'});
}

function loadPack(m) {
  const bytes = new Uint8Array(m.bytes);
  const at = machine._malloc(Math.max(1, bytes.length));
  machine.HEAPU8.set(bytes, at);
  const problem = machine.ccall('dtLoadPack', 'number', ['number', 'number', 'string'],
                                [at, bytes.length, m.name]);
  machine._free(at);
  if (problem) {
    post({type: 'pack', ok: false, message: machine.UTF8ToString(problem)});
  } else {
    post({type: 'pack', ok: true, title: machine.UTF8ToString(machine._dtPackTitle())});
  }
}

function configure(m) {
  const problem = machine.ccall('dtConfigure', 'number', ['string', 'string', 'number', 'number'],
                                [m.clock, m.profile, m.nosb ? 1 : 0, m.hostHundredths]);
  post({type: 'configured', message: problem ? machine.UTF8ToString(problem) : ''});
}

// The worklet's port: the sound goes there, and its reports of what it played come back.
function attachSound(port, rate) {
  const s = {port, rate, sent: 0, played: 0, queued: 0, reportAt: 0};
  port.onmessage = (e) => {
    if (e.data.type !== 'played') return;
    s.played = e.data.played;
    s.queued = e.data.queued;
    s.reportAt = performance.now();
  };
  port.postMessage({type: 'reset'});
  sound = s;
}

async function run(m) {
  running = true;
  runId = m.id;
  stopAsked = false;
  keys.length = 0;
  sound = null;
  if (m.realTime && m.soundPort) attachSound(m.soundPort, m.soundRate);
  if (m.realTime && lateSound && lateSound.run === m.id) attachSound(lateSound.port, lateSound.rate);
  lateSound = null;
  runStartedAt = performance.now();
  try {
    await machine.ccall('dtRun', null, ['number', 'number'],
                        [m.realTime ? 1 : 0, sound ? sound.rate : 0], {async: true});
  } catch (e) {
    post({type: 'fatal', message: String(e)});
  }
  running = false;
  while (waiting.length && !running) handle(waiting.shift());
}

function handle(m) {
  if (m.type === 'key') {
    if (running) keys.push(m);
    return;
  }
  if (m.type === 'stop') {
    if (running) stopAsked = true;
    return;
  }
  if (m.type === 'sound') {
    // For the run going, or for the one that waits for it to stop.
    if (running && m.run === runId && !sound) attachSound(m.port, m.rate);
    else if (m.run > runId) lateSound = m;
    return;
  }
  if (running) {
    waiting.push(m);
    return;
  }
  if (m.type === 'pack') loadPack(m);
  else if (m.type === 'configure') configure(m);
  else if (m.type === 'run') run(m);
}

self.onmessage = (e) => {
  if (e.data.type === 'canvas') {
    display = {canvas: e.data.canvas, context: e.data.canvas.getContext('2d', {alpha: false})};
    return;
  }
  if (e.data.type === 'init') {
    init(e.data).catch((error) => post({type: 'fatal', message: String(error),
                                        file: error.file || ''}));
    return;
  }
  handle(e.data);
};
