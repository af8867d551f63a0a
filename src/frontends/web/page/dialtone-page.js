// The show in a web page: the virtual PC runs in a worker (dialtone-worker.js); this draws its
// display on the canvas (4:3, the largest whole multiple of 320 x 240 that fits, black around
// it, no smoothing: the browser scales the display's own pixels), plays its sound through an
// AudioWorklet (dialtone-audio.js), sends the keys to it, and loads and checks the show pack.
// The picture starts at the click; the sound joins as soon as the browser gives it, and where
// it cannot the page says why and tries again at the next tap or key.
//
// The address takes ?pack=URL (else show.pack beside the page; another site's only where the
// page's dialtone-pack-origins meta allows it), ?clock=HH:MM:SS.hh, ?profile=NAME, ?nosb, and
// ?virtual=1: virtual time as fast as the machine runs, no sound and no start click, the same run
// as `dialtone --headless`. A page written with `dialtone-pack web --single-file` carries every
// file in #dialtone-files.
//
// window.dialtone tells what the page is doing (for people and for the browser tests):
//   state    loading | ready | playing | ended | error
//   title, message, progress {loaded, total} (the pack's bytes), shown {t_us, mode, frames},
//   ended {end, code, t_us, run_ms (the run's wall time)}, trace (JSON Lines), screenText (the
//   exit screen's rows), soundProblem (why there is no sound, or ''),
//   sound {rate, from_us (the virtual time it joined at), received, played, starved,
//          envelope: [[rms, peak] per 50 ms received]}
(() => {
  'use strict';

  document.documentElement.classList.add('scripted');
  const params = new URLSearchParams(location.search);
  const virtualTime = params.get('virtual') === '1';
  const holder = document.getElementById('dialtone-files');
  const embedded = holder ? JSON.parse(holder.textContent) : null;
  // How long Play waits for the sound before the picture starts without it.
  const soundGrace_ms = 250;

  const status = (window.dialtone = {
    state: 'loading', title: '', message: '', virtualTime, progress: {loaded: 0, total: 0},
    shown: {t_us: -1, mode: -1, frames: 0}, ended: null, trace: null, screenText: null,
    soundProblem: '', sound: emptySound(0, 0),
  });
  function emptySound(rate, fromUs) {
    return {rate, from_us: fromUs, received: 0, played: 0, starved: 0, envelope: []};
  }

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const canvas = $('display');
  // Where the browser can, the canvas is handed to the worker, which draws the pictures itself:
  // the page's thread then only hears that a picture was shown. Else the worker sends them here.
  const offscreen = typeof canvas.transferControlToOffscreen === 'function';
  const context = offscreen ? null : canvas.getContext('2d', {alpha: false});

  let packReady = false;
  let started = false;  // the show was started once (the browser then allows sound)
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
  // Why a file beside the page could not be loaded, asked of the server once it failed.
  async function whyMissing(name) {
    try {
      const response = await fetch(fileUrl(name), {method: 'HEAD', cache: 'no-store'});
      return response.ok ? '' : ('HTTP ' + response.status + ' ' + response.statusText).trim();
    } catch (e) {
      return e.message;
    }
  }
  const roles = {
    'dialtone-worker.js': 'the script that runs the machine',
    'dialtone.js': 'the machine\'s loader',
    'dialtone.wasm': 'the machine itself',
    'dialtone-audio.js': 'the sound output',
    'dialtone-page.css': 'the page\'s styles',
  };
  async function missingFile(name, detail) {
    const why = (await whyMissing(name)) || detail || 'it did not load';
    return `${name} (${roles[name]}) cannot be loaded: ${why}. Upload every file that ` +
        'dialtone-pack web wrote, as they are, to the folder of index.html.';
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
  window.addEventListener('error', (e) => fail('The page\'s script failed: ' + e.message));
  window.addEventListener('unhandledrejection',
                          (e) => fail('The page\'s script failed: ' + String(e.reason)));
  function notice(text) {
    status.soundProblem = text;
    $('notice').textContent = text;
    $('notice').hidden = !text;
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

  // Where the picture goes, in CSS pixels. At the end "Play again" goes in the black below the
  // picture, or beside it; where neither has room the picture is made smaller to leave some,
  // so that the button never covers the exit screen.
  function layout() {
    const dpr = devicePixelRatio;
    const w = Math.round(screen.clientWidth * dpr), h = Math.round(screen.clientHeight * dpr);
    const again = $('again');
    let r = pictureRect(w, h);
    let button = null;
    if (!again.hidden) {
      const bw = Math.ceil(again.offsetWidth * dpr), bh = Math.ceil(again.offsetHeight * dpr);
      const gap = Math.ceil(8 * dpr);
      if (h - r.y - r.height < bh + 2 * gap && w - r.x - r.width < bw + 2 * gap) {
        r = pictureRect(w, h - bh - 2 * gap);
      }
      const below = h - r.y - r.height;
      button = below >= bh + 2 * gap
          ? {left: (w - bw) / 2, top: r.y + r.height + (below - bh) / 2}
          : {left: r.x + r.width + (w - r.x - r.width - bw) / 2, top: h - bh - gap};
    }
    const css = (v) => v / dpr + 'px';
    return {picture: {left: css(r.x), top: css(r.y), width: css(r.width), height: css(r.height)},
            button: button && {left: css(button.left), top: css(button.top)}};
  }
  function place() {
    const l = layout();
    Object.assign(canvas.style, l.picture);
    Object.assign($('screen-text').style, l.picture);
    if (l.button) Object.assign($('again').style, {...l.button, bottom: 'auto', transform: 'none'});
    fitScreenText();
  }

  // The canvas holds the display at its own size (320 x 200, or 720 x 400 in text mode) and is
  // scaled by the browser to the picture's rectangle, nearest pixel: only a changed picture
  // costs anything.
  let latest = null;  // the newest frame not yet drawn
  let drawQueued = false;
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
    setScreenText(null);
  }
  new ResizeObserver(place).observe(screen);

  // ---- the exit screen as text ---------------------------------------------------------------

  // The rows of the text screen over its picture, each cell over its cell: the font's size from
  // the row's height, the spacing of its letters from the cell's width.
  function setScreenText(rows) {
    const layer = $('screen-text');
    status.screenText = rows;
    layer.replaceChildren();
    layer.hidden = !rows;
    if (!rows) return;
    for (const row of rows) {
      const line = document.createElement('div');
      line.textContent = row;
      layer.append(line);
    }
    place();
  }
  const measure = document.createElement('canvas').getContext('2d');
  function fitScreenText() {
    const layer = $('screen-text');
    if (layer.hidden || !status.screenText) return;
    const width = parseFloat(layer.style.width), height = parseFloat(layer.style.height);
    const rows = status.screenText.length;
    const cellW = width / 80, cellH = height / rows;
    const size = cellH * 0.8;
    const family = getComputedStyle(layer).fontFamily;
    measure.font = `${size}px ${family}`;
    const advance = measure.measureText('M').width;
    Object.assign(layer.style, {fontSize: size + 'px', lineHeight: cellH + 'px',
                                letterSpacing: (cellW - advance) + 'px'});
    for (const line of layer.children) line.style.height = cellH + 'px';
  }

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
  worker.onerror = async (e) => {
    e.preventDefault();
    if (embedded || e.message) fail('The page\'s worker failed: ' + (e.message || 'cannot load'));
    else fail(await missingFile('dialtone-worker.js'));
  };

  worker.onmessage = async (e) => {
    const m = e.data;
    if (m.type === 'ready') {
      fetchPack();
    } else if (m.type === 'fatal') {
      fail(m.file && !embedded ? await missingFile(m.file, m.message) : m.message);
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
    } else if (m.type === 'sound-joined') {
      if (m.run === runId) status.sound.from_us = m.t_us;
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

  // Without its styles the page is a jumble: say which file is missing.
  if (!embedded && getComputedStyle(screen).position !== 'fixed') {
    missingFile('dialtone-page.css', 'the browser did not take it as a style sheet (is it ' +
                'served as text/css?)').then(fail);
  }

  // ---- packs ---------------------------------------------------------------------------------

  // Packs from other sites play only where the page's sysop allowed them: else a link could
  // show another show under the board's address.
  function packAllowed(url) {
    if (url.origin === location.origin) return true;
    const meta = document.querySelector('meta[name="dialtone-pack-origins"]');
    const allowed = meta ? meta.content.split(/\s+/) : [];
    return allowed.includes('*') || allowed.includes(url.origin);
  }

  function progress(loaded, total) {
    status.progress = {loaded, total};
    const kb = (n) => Math.round(n / 1024).toLocaleString('en') + ' KB';
    $('loading-text').textContent = total >= loaded && total > 0
        ? `Loading the show… ${kb(loaded)} of ${kb(total)} (${Math.floor(100 * loaded / total)} %)`
        : `Loading the show… ${kb(loaded)}`;
  }

  async function fetchPack() {
    if (embedded && !params.has('pack')) {
      checkPack(bytesOf(embedded['show.pack']).buffer, 'show.pack');
      return;
    }
    const name = params.get('pack') || 'show.pack';
    const url = new URL(name, location.href);
    if (!packAllowed(url)) {
      fail(`${name}: not played: this page plays the packs of its own site (${location.origin})` +
           ' only. Its sysop can allow other sites (dialtone-pack web --allow-pack-from).');
      return;
    }
    let bytes;
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
      const total = Number(response.headers.get('content-length')) || 0;
      const parts = [];
      let loaded = 0;
      progress(0, total);
      for (const reader = response.body.getReader();;) {
        const {done, value} = await reader.read();
        if (done) break;
        parts.push(value);
        loaded += value.length;
        progress(loaded, total);
      }
      const whole = new Uint8Array(loaded);
      let at = 0;
      for (const p of parts) {
        whole.set(p, at);
        at += p.length;
      }
      bytes = whole.buffer;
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
    canvas.setAttribute('aria-label', m.title || 'dialtone');
    $('again').hidden = true;
    if (virtualTime || started) {
      configure();
    } else {
      status.state = 'ready';
      show('start');
      $('play').focus();
    }
  }

  // ---- the sound -----------------------------------------------------------------------------

  let audio = null;  // {context, node} once made; it plays when context.state is 'running'
  let opening = null;  // an attempt to make it, under way
  let joined = false;  // the current run's sound goes to the output
  let soundTries = 0;

  // Makes the output: an AudioContext with the worklet. Throws the reason there is no sound.
  async function openSound() {
    if (!window.isSecureContext) {
      throw new Error('No sound: browsers give sound only to secure pages, and this one came ' +
                      `over plain http from ${location.host}. Serve the folder over https ` +
                      '(or open it as http://localhost). The show plays without it.');
    }
    if (typeof AudioWorkletNode === 'undefined') {
      throw new Error('No sound: this browser has no AudioWorklet. The show plays without it.');
    }
    const ctx = new AudioContext();
    try {
      // From the disk a worklet will not load from a blob: the single page hands it over as a
      // data: address. A browser keeps a worklet's failed file for the page: a new try asks
      // under a new address.
      await ctx.audioWorklet.addModule(
          embedded ? 'data:text/javascript;base64,' + embedded['dialtone-audio.js']
                   : fileUrl('dialtone-audio.js' + (soundTries++ ? '?try=' + soundTries : '')));
    } catch (e) {
      ctx.close();
      throw new Error('No sound: ' + (embedded ? e.message : await missingFile('dialtone-audio.js',
                                                                             e.message)));
    }
    const node = new AudioWorkletNode(ctx, 'dialtone-output', {outputChannelCount: [1]});
    node.port.onmessage = (e) => {
      const s = e.data;
      Object.assign(status.sound, {rate: s.rate, received: s.received, played: s.played,
                                   starved: s.starved});
      status.sound.envelope.push(...s.envelope);
    };
    node.connect(ctx.destination);
    ctx.addEventListener('statechange', soundStarted);
    return {context: ctx, node};
  }

  // The output plays (at once, or when the browser got round to it): it joins the run.
  function soundStarted() {
    if (!soundPlays()) return;
    notice('');
    joinLate();
  }

  // Asks for the sound (at a click or a key: browsers start it only then). A browser with no
  // audio output may never start it: the page says so after a while and plays on without.
  function askForSound() {
    if (virtualTime) return;
    if (audio) {
      audio.context.resume();
    } else if (!opening) {
      opening = openSound().then((a) => {
        audio = a;
        a.context.resume();
        soundStarted();
      }, (e) => notice(e.message + ' A tap on the picture or a key tries again.'))
          .finally(() => {
            opening = null;
          });
    }
    setTimeout(() => {
      if (running && !joined && audio && !soundPlays()) {
        notice('No sound yet: the browser\'s audio output has not started (is there a sound ' +
               'device?). A tap on the picture or a key tries again.');
      }
    }, 2000);
  }
  function soundPlays() {
    return audio !== null && audio.context.state === 'running';
  }
  // The sound at the click if it comes within soundGrace_ms, else the picture goes first.
  async function soundWithin(ms) {
    askForSound();
    for (const end = performance.now() + ms; performance.now() < end && !soundPlays();) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }
  // Hands the output to the worker, for the rest of the run.
  function joinSound() {
    const channel = new MessageChannel();
    audio.node.port.postMessage({type: 'source', port: channel.port1}, [channel.port1]);
    status.sound = emptySound(audio.context.sampleRate, 0);
    joined = true;
    return channel.port2;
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

  function startRun() {
    const run = {type: 'run', id: ++runId, realTime: !virtualTime};
    const transfer = [];
    joined = false;
    status.sound = emptySound(0, 0);
    if (!virtualTime && soundPlays()) {
      run.soundPort = joinSound();
      run.soundRate = audio.context.sampleRate;
      transfer.push(run.soundPort);
    }
    status.state = 'playing';
    status.ended = null;
    status.trace = null;
    running = true;
    $('again').hidden = true;
    setScreenText(null);
    show(null);
    worker.postMessage(run, transfer);
  }
  // The sound that comes after the run started joins it.
  function joinLate() {
    if (!running || joined || !soundPlays()) return;
    const port = joinSound();
    worker.postMessage({type: 'sound', run: runId, port, rate: audio.context.sampleRate}, [port]);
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
      fail(m.message || 'The show cannot be loaded.');
      return;
    }
    status.state = 'ended';
    $('again').hidden = false;
    setScreenText(m.mode === 3 && m.text ? m.text.split('\n') : null);
    place();
    // Nothing more to hear: the sound output rests until the next run.
    if (audio && !virtualTime) audio.context.suspend();
  }

  async function play() {
    if (!packReady || running) return;
    started = true;
    show(null);
    if (!virtualTime) await soundWithin(soundGrace_ms);
    configure();
  }

  $('start').addEventListener('click', play);
  $('again').addEventListener('click', (e) => {
    e.stopPropagation();
    worker.postMessage({type: 'stop'});
    play();
  });

  // ---- keys, taps, fullscreen, drops ---------------------------------------------------------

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

  // A key or a tap while the show plays asks for the sound again when it is missing.
  function gesture() {
    if (joined || virtualTime) return;
    if (soundPlays()) joinLate();
    else askForSound();
  }
  function pressKey(code, key, shift) {
    worker.postMessage({type: 'key', code, key, shift});
  }

  window.addEventListener('keydown', (e) => {
    if (e.code === 'F11') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    // Tab moves on to the page's buttons and beyond; a focused button takes its own keys.
    if (e.key === 'Tab') return;
    const onButton = document.activeElement && document.activeElement.tagName === 'BUTTON';
    if (onButton && (e.key === 'Enter' || e.key === ' ')) return;
    if (!running || e.ctrlKey || e.metaKey || e.altKey) return;
    gesture();
    e.preventDefault();
    if (e.repeat) return;
    pressKey(e.code, e.key, e.shiftKey);
  });
  // A tap or a click on the picture is a press of Space, as the show's key check takes it (the
  // second click of a double-click, which gives fullscreen, is not another).
  screen.addEventListener('click', (e) => {
    if (!running || e.target.closest('button') || e.detail > 1) return;
    gesture();
    pressKey('Space', ' ', false);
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
  place();
})();
