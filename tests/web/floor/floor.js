// The floor page: at the click, a silent AudioWorklet and an empty animation loop.
'use strict';
document.getElementById('go').addEventListener('click', async () => {
  const context = new AudioContext();
  await context.audioWorklet.addModule('floor-worklet.js');
  new AudioWorkletNode(context, 'quiet', {outputChannelCount: [1]}).connect(context.destination);
  const frame = () => requestAnimationFrame(frame);
  requestAnimationFrame(frame);
  window.floorRunning = true;
});
