// The show in a web page: the virtual PC runs in a worker (dialtone-worker.js); this draws its
// display on the canvas (4:3, the largest whole multiple of 320 x 240 that fits, black around
// it, no smoothing: the browser scales the display's own pixels), plays its sound through an AudioWorklet (dialtone-audio.js), sends the keys
// to it, and loads and checks the show pack.
//
// The address takes ?pack=URL (else show.pack beside the page), ?clock=HH:MM:SS.hh,
// ?profile=NAME, ?nosb, and ?virtual=1: virtual time as fast as the machine runs, no sound and no
// start click, the same run as `dialtone --headless`. A page written with
// `dialtone-pack web --single-file` carries every file in #dialtone-files.
//
// window.dialtone tells what the page is doing (for people and for the browser tests):
//   state    loading | ready | playing | ended | error
//   title, message, shown {t_us, mode, frames}, ended {end, code, t_us, run_ms (the run's wall
//   time)}, trace (JSON Lines),
//   sound {rate, received, played, starved, envelope: [[rms, peak] per 50 ms received]}
(() => {
  'use strict';

  const params = new URLSearchParams(location.search);
  const virtualTime = params.get('virtual') === '1';
  const holder = document.getElementById('dialtone-files');
  const embedded = holder ? JSON.parse(holder.textContent) : null;

  const status = (window.dialtone = {
    state: 'loading', title: '', message: '', virtualTime,
    shown: {t_us: -1, mode: -1, frames: 0}, ended: null, trace: null,
    sound: {rate: 0, received: 0, played: 0, starved: 0, envelope: []},
  });

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const canvas = $('display');
  // Where the browser can, the canvas is handed to the worker, which draws the pictures itself:
  // the page's thread then only hears that a picture was shown. Else the worker sends them here.
  const offscreen = typeof canvas.transferControlToOffscreen === 'function';
  const context = offscreen ? null : canvas.getContext('2d', {alpha: false});

  let packReady = false;
  let started = false;  // the show was started once (the browser then allows sound)
  let audio = null;  // {context, node}
  let running = false;
  let runId = 0;  // the current run's number: what an earlier run still sends is dropped

  // ---- files: beside the page, or carried in it --------------------------------------------

  function bytesOf(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function fileUrl(name) {
    return new URL(name, location.href).href;
  }

  // ---- what the page shows -----------------------------------------------------------------

  function show(layer) {
    for (const id of ['loading', 'start', 'message']) $(id).hidden = id !== layer;
  }
  function fail(message) {
    // Nothing of an earlier show stays on the page: only the message.
    ++runId;
    running = false;
    clearPicture();
    status.state = 'error';
    status.message = message;
    $('message-text').textContent = message;
    $('again').hidden = true;
    show('message');
  }

  // The same rule as the live window: the largest whole multiple of 320 x 240 that fits,
  // centred; below that, the largest 4:3 rectangle.
  function pictureRect(w, h) {
    const scale = Math.min(Math.floor(w / 320), Math.floor(h / 240));
    if (scale >= 1) {
      return {x: Math.floor((w - 320 * scale) / 2), y: Math.floor((h - 240 * scale) / 2),
              width: 320 * scale, height: 240 * scale};
    }
    const fitW = Math.max(0, Math.min(w, Math.floor(h * 4 / 3)));
    const fitH = Math.floor(fitW * 3 / 4);
    return {x: Math.floor((w - fitW) / 2), y: Math.floor((h - fitH) / 2), width: fitW,
            height: fitH};
  }
  window.dialtonePictureRect = pictureRect;

  // The canvas holds the display at its own size (320 x 200, or 720 x 400 in text mode) and is
  // scaled by the browser to the picture's rectangle, nearest pixel: only a changed picture
  // costs anything.
  let latest = null;  // the newest frame not yet drawn
  let drawQueued = false;
  function place() {
    const dpr = devicePixelRatio;
    const r = pictureRect(Math.round(screen.clientWidth * dpr),
                          Math.round(screen.clientHeight * dpr));
    canvas.style.left = r.x / dpr + 'px';
    canvas.style.top = r.y / dpr + 'px';
    canvas.style.width = r.width / dpr + 'px';
    canvas.style.height = r.height / dpr + 'px';
    // "Play again" goes in the black below the picture when it fits there, else over its foot.
    const again = $('again');
    const below = screen.clientHeight - (r.y + r.height) / dpr;
    again.style.bottom = Math.max(8, (below - (again.offsetHeight || 36)) / 2) + 'px';
  }
  function shown(m) {
    canvas.hidden = false;
    status.shown = {t_us: m.t_us, mode: m.mode, frames: status.shown.frames + 1};
  }
  function draw() {
    drawQueued = false;
    if (!latest) return;
    const f = latest;
    latest = null;
    if (canvas.width !== f.width || canvas.height !== f.height) {
      canvas.width = f.width;
      canvas.height = f.height;
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(f.rgba), f.width, f.height), 0, 0);
    shown(f);
  }
  function queueDraw() {
    if (drawQueued) return;
    drawQueued = true;
    requestAnimationFrame(draw);
  }
  function clearPicture() {
    latest = null;
    canvas.hidden = true;
    status.shown = {t_us: -1, mode: -1, frames: 0};
  }
  new ResizeObserver(place).observe(screen);
  place();

  // ---- the machine's worker ------------------------------------------------------------------

  let worker;
  try {
    // A page opened from the disk may not load one script from another: there the worker is
    // the machine's module and the worker's script in one.
    worker = new Worker(embedded
        ? URL.createObjectURL(new Blob([bytesOf(embedded['dialtone.js']), '\n',
                                        bytesOf(embedded['dialtone-worker.js'])],
                                       {type: 'text/javascript'}))
        : fileUrl('dialtone-worker.js'));
  } catch (e) {
    fail('This page cannot start its worker here (' + e.message + '). Serve its folder over ' +
         'http(s), or use the single page that dialtone-pack web --single-file writes.');
    return;
  }
  worker.onerror = (e) => fail('The page\'s worker failed: ' + (e.message || 'cannot load'));


  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'ready') {
      fetchPack();
    } else if (m.type === 'fatal') {
      fail(m.message);
    } else if (m.type === 'pack') {
      onPack(m);
    } else if (m.type === 'configured') {
      if (m.message) {
        fail(m.message);
        return;
      }
      startRun();
    } else if (m.type === 'shown') {
      if (m.run === runId) shown(m);
    } else if (m.type === 'frame') {
      if (m.run !== runId) return;
      latest = m;
      queueDraw();
    } else if (m.type === 'ended') {
      if (m.run === runId) onEnded(m);
    }
  };
  if (offscreen) {
    const handed = canvas.transferControlToOffscreen();
    worker.postMessage({type: 'canvas', canvas: handed}, [handed]);
  }
  worker.postMessage(embedded
      ? {type: 'init', wasmBinary: bytesOf(embedded['dialtone.wasm']).buffer}
      : {type: 'init', moduleUrl: fileUrl('dialtone.js'), wasmUrl: fileUrl('dialtone.wasm')});

  // ---- packs ---------------------------------------------------------------------------------

  async function fetchPack() {
    if (embedded && !params.has('pack')) {
      checkPack(bytesOf(embedded['show.pack']).buffer, 'show.pack');
      return;
    }
    const name = params.get('pack') || 'show.pack';
    let bytes;
    try {
      const response = await fetch(new URL(name, location.href));
      if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
      bytes = await response.arrayBuffer();
    } catch (e) {
      fail(name + ': cannot read: ' + e.message);
      return;
    }
    checkPack(bytes, name);
  }

  function checkPack(bytes, name) {
    packReady = false;
    worker.postMessage({type: 'pack', bytes, name}, [bytes]);
  }

  function onPack(m) {
    if (!m.ok) {
      fail(m.message);
      return;
    }
    packReady = true;
    status.title = m.title;
    status.message = '';
    document.title = m.title || document.title;
    $('title').textContent = m.title;
    $('again').hidden = true;
    if (virtualTime || started) {
      configure();
    } else {
      status.state = 'ready';
      show('start');
    }
  }

  // ---- a run ---------------------------------------------------------------------------------

  function hostHundredths() {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
        Math.floor(d.getMilliseconds() / 10);
  }

  function configure() {
    worker.postMessage({type: 'configure', clock: params.get('clock'),
                        profile: params.get('profile'), nosb: params.has('nosb'),
                        hostHundredths: hostHundredths()});
  }

  // A browser without an audio output may never start the context (its resume() stays
  // pending): after a while the show plays without sound, kept to the wall clock.
  async function resumed(ctx) {
    if (ctx.state === 'running') return true;
    const wait = new Promise((resolve) => setTimeout(() => resolve(false), 2000));
    return Promise.race([ctx.resume().then(() => true), wait]);
  }

  async function startSound() {
    if (audio) {
      if (!(await resumed(audio.context))) {
        console.warn('no sound: the audio output did not start again');
        audio.context.close();
        audio = null;
      }
      return;
    }
    try {
      const ctx = new AudioContext();
      // From the disk a worklet will not load from a blob: the single page hands it over as a
      // data: address.
      await ctx.audioWorklet.addModule(
          embedded ? 'data:text/javascript;base64,' + embedded['dialtone-audio.js']
                   : fileUrl('dialtone-audio.js'));
      const node = new AudioWorkletNode(ctx, 'dialtone-output', {outputChannelCount: [1]});
      node.port.onmessage = (e) => {
        const s = e.data;
        status.sound.rate = s.rate;
        status.sound.received = s.received;
        status.sound.played = s.played;
        status.sound.starved = s.starved;
        status.sound.envelope.push(...s.envelope);
      };
      node.connect(ctx.destination);
      if (!(await resumed(ctx))) {
        console.warn('no sound: the browser\'s audio output did not start');
        ctx.close();
        return;
      }
      audio = {context: ctx, node};
    } catch (e) {
      console.warn('no sound: ' + e.message);
    }
  }

  function startRun() {
    const run = {type: 'run', id: ++runId, realTime: !virtualTime};
    const transfer = [];
    if (!virtualTime && audio) {
      const channel = new MessageChannel();
      audio.node.port.postMessage({type: 'source', port: channel.port1}, [channel.port1]);
      run.soundPort = channel.port2;
      run.soundRate = audio.context.sampleRate;
      transfer.push(channel.port2);
      status.sound = {rate: run.soundRate, received: 0, played: 0, starved: 0, envelope: []};
    }
    status.state = 'playing';
    status.ended = null;
    status.trace = null;
    running = true;
    $('again').hidden = true;
    show(null);
    worker.postMessage(run, transfer);
  }

  function onEnded(m) {
    running = false;
    status.trace = m.trace;
    status.ended = {end: m.end, code: m.code, t_us: m.t_us, run_ms: m.run_ms};
    if (m.end === 1) return;  // switched off by the page (a new pack, play again)
    if (m.end === 2) {
      fail('The show had not ended after 3600 virtual seconds.');
      return;
    }
    if (m.end === 3) {
      fail('The show cannot be loaded.');
      return;
    }
    status.state = 'ended';
    $('again').hidden = false;
    place();
    // Nothing more to hear: the sound output rests until the next run.
    if (audio && !virtualTime) audio.context.suspend();
  }

  async function play() {
    if (!packReady || running) return;
    started = true;
    show(null);
    if (!virtualTime) await startSound();
    configure();
  }

  $('start').addEventListener('click', play);
  $('again').addEventListener('click', () => {
    worker.postMessage({type: 'stop'});
    play();
  });

  // ---- keys, fullscreen, drops ---------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
  }
  $('fullscreen').addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
    e.currentTarget.blur();
  });
  screen.addEventListener('dblclick', toggleFullscreen);

  window.addEventListener('keydown', (e) => {
    if (e.code === 'F11') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!running || e.ctrlKey || e.metaKey || e.altKey) return;
    e.preventDefault();
    if (e.repeat) return;
    worker.postMessage({type: 'key', code: e.code, key: e.key, shift: e.shiftKey});
  });

  screen.addEventListener('dragover', (e) => {
    e.preventDefault();
    screen.classList.add('dropping');
  });
  screen.addEventListener('dragleave', () => screen.classList.remove('dropping'));
  screen.addEventListener('drop', async (e) => {
    e.preventDefault();
    screen.classList.remove('dropping');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    // A new pack replaces the show: what plays now stops, checked or not.
    worker.postMessage({type: 'stop'});
    running = false;
    ++runId;
    status.state = 'loading';
    show('loading');
    checkPack(await file.arrayBuffer(), file.name);
  });
})();
