// A worklet that plays silence.
'use strict';
class Quiet extends AudioWorkletProcessor {
  process() {
    return true;
  }
}
registerProcessor('quiet', Quiet);
