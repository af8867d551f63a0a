// The page's sound output: an AudioWorklet that plays the samples the machine's worker sends it
// (mono, already at the context's rate; the output's one channel is spread to the speakers). It tells the worker
// how much it has played, counting only the samples it had: when the worker falls behind, the
// output goes quiet rather than the show skipping ahead. It tells the page what it received (the
// loudness of every 50 ms of the stream, by the stream's own time) and how often it ran dry.
'use strict';

class DialtoneOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.source = null;
    this.reset();
    this.port.onmessage = (e) => {
      if (e.data.type !== 'source') return;
      if (this.source) this.source.close();
      this.source = e.data.port;
      this.source.onmessage = (m) => this.take(m.data);
      this.reset();
    };
  }

  reset() {
    this.chunks = [];
    this.offset = 0;  // samples of chunks[0] already played
    this.queued = 0;
    this.played = 0;
    this.streaming = false;  // between the first samples and the run's end
    this.waiting = true;     // holding back until a cushion has come (at the start, after a gap)
    this.starved = 0;        // render quanta that found nothing to play while streaming
    this.quanta = 0;
    this.cushion = Math.round(sampleRate * 0.04);
    this.blockSize = Math.round(sampleRate / 20);
    this.blockFill = 0;
    this.blockSquares = 0;
    this.blockPeak = 0;
    this.envelope = [];  // [rms, peak] of each 50 ms received, not yet sent to the page
    this.received = 0;
  }

  take(m) {
    if (m.type === 'reset') {
      this.reset();
      return;
    }
    if (m.type === 'end') {
      this.streaming = false;
      this.report();
      return;
    }
    if (m.type !== 'samples') return;
    const s = m.samples;
    this.chunks.push(s);
    this.queued += s.length;
    this.received += s.length;
    this.streaming = true;
    for (let i = 0; i < s.length; i++) {
      const v = s[i];
      this.blockSquares += v * v;
      this.blockPeak = Math.max(this.blockPeak, Math.abs(v));
      if (++this.blockFill === this.blockSize) {
        this.envelope.push([Math.sqrt(this.blockSquares / this.blockSize), this.blockPeak]);
        this.blockFill = 0;
        this.blockSquares = 0;
        this.blockPeak = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const first = out[0];
    let i = 0;
    const enough = this.queued >= this.cushion || (!this.streaming && this.queued > 0);
    if (this.waiting && enough) this.waiting = false;
    while (!this.waiting && i < first.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const n = Math.min(first.length - i, chunk.length - this.offset);
      first.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < first.length) {
      first.fill(0, i);
      if (this.streaming && !this.waiting) {
        this.starved++;
        this.waiting = true;
      }
    }
    this.queued -= i;
    this.played += i;
    ++this.quanta;
    // The worker reckons on from each report: a dozen a second are enough.
    if (this.quanta % 32 === 0 && this.source && (this.streaming || this.queued > 0)) {
      this.source.postMessage({type: 'played', played: this.played, queued: this.queued});
    }
    if (this.quanta % 128 === 0 && this.streaming) this.report();
    return true;
  }

  report() {
    this.port.postMessage({type: 'stats', rate: sampleRate, received: this.received,
                           played: this.played, starved: this.starved,
                           envelope: this.envelope});
    this.envelope = [];
  }
}

registerProcessor('dialtone-output', DialtoneOutput);
