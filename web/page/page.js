// The page: the device's screen in the canvas, its keys, switch and wake-up
// pin, the dose rate, the seed, the speed, pause and step, and the status
// line, as the simulator's window has them.
'use strict';

// The window's dose-rate ladder (uSv/h), from the simulator's own table.
let LADDER = [];
const SPEEDS = [1, 2, 5, 10, 20, 50, 100, 1000, Infinity];
// The window's keyboard: held keys, then one-shot ones.
const HELD_KEYS = {p: 0, m: 1, ArrowUp: 2, ArrowDown: 3, Enter: 4};
// A step ends at the next measurement cycle, or after this long at most.
const STEP_LONGEST_MS = 10000;
// Longest device time per frame, so that a slow frame does not run away.
const FRAME_LONGEST_MS = 250;
// At full speed, the wall time a frame may spend running the device.
const FULL_SPEED_BUDGET_MS = 12;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d');

let device = null;
let image = null;
let rate = 0.12;
let speed = 1;
let paused = false;
let stepFrom = -1, stepUntil = 0;
let lastFrame = null;
let reached = 0;

function formatFigure(v) {
  return Number(v.toPrecision(6)).toString();
}

function fitCanvas() {
  // Whole device pixels per screen pixel where the window is wide enough,
  // else the largest fit (still pixelated, never smoothed).
  const ratio = window.devicePixelRatio || 1;
  const room = Math.min((document.documentElement.clientWidth - 16) / 800, window.innerHeight * 0.7 / 480);
  let scale = Math.floor(room * ratio) / ratio;
  if (scale * ratio < 1) scale = room;
  canvas.style.width = `${800 * scale}px`;
  canvas.style.height = `${480 * scale}px`;
}

function draw() {
  const rgb565 = device.screen();
  const out = image.data;
  for (let i = 0, j = 0; i < rgb565.length; i++, j += 4) {
    const v = rgb565[i];
    const r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    out[j] = (r << 3) | (r >> 2);
    out[j + 1] = (g << 2) | (g >> 4);
    out[j + 2] = (b << 3) | (b >> 2);
    out[j + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

function clock(ms) {
  const tenths = Math.floor(ms / 100);
  const h = Math.floor(tenths / 36000), m = Math.floor(tenths / 600) % 60, s = Math.floor(tenths / 10) % 60;
  return `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}.${tenths % 10}`;
}

function showStatus() {
  const st = device.state();
  // The device's own: an events file may have changed it since.
  const parts = [clock(device.nowMs()), `dose rate ${formatFigure(device.ended() ? rate : device.doseRate())} uSv/h`,
                 `${speed === Infinity ? 'full speed' : formatFigure(speed) + 'x asked'}, ${Number(reached.toPrecision(3))}x reached`];
  if (paused) parts.push(stepFrom >= 0 ? 'stepping' : 'paused');
  if (st.muted) parts.push('muted');
  if (!st.screenOn) parts.push('screen off');
  if (st.standby) parts.push('standby');
  if (device.ended()) parts.push('ended' + (device.error() ? `: ${device.error()}` : ''));
  const sound = window.orvaneSound.status(speed);
  if (sound) parts.push(sound);
  $('status').textContent = parts.join(' · ');
}

function runFor(deviceMs) {
  if (stepFrom >= 0) {
    // Step: to the next cycle, a device millisecond at a time.
    const until = Math.min(device.nowMs() + deviceMs, stepUntil);
    while (device.nowMs() < until && device.state().cycles === stepFrom && !device.ended()) device.advance(1);
    if (device.state().cycles !== stepFrom || device.nowMs() >= stepUntil) { stepFrom = -1; paused = true; }
    return;
  }
  device.advance(deviceMs);
}

// The device at its own pace: the one state in which it is heard.
function realTime() {
  return speed === 1 && !paused && stepFrom < 0 && !device.ended();
}

function frame(time) {
  const wall = lastFrame === null ? 0 : Math.min(time - lastFrame, 1000);
  lastFrame = time;
  const before = device.nowMs();
  if (!device.ended() && (!paused || stepFrom >= 0)) {
    if (speed === Infinity) {
      const start = performance.now();
      while (performance.now() - start < FULL_SPEED_BUDGET_MS && !device.ended()) runFor(100);
    } else {
      const ms = Math.min(wall * speed, FRAME_LONGEST_MS * speed);
      if (ms >= 1) runFor(ms);
    }
  }
  if (wall > 0) reached = reached * 0.9 + 0.1 * ((device.nowMs() - before) / wall);
  window.orvaneSound.frame(device, realTime());
  draw();
  showStatus();
  // When the first frame was drawn, since the page started loading.
  if (window.orvaneFirstFrameMs === undefined) window.orvaneFirstFrameMs = performance.now();
  requestAnimationFrame(frame);
}

function setRate(value) {
  if (!(value >= 0 && value <= 100000)) return;
  rate = value;
  device.setDoseRate(rate);
  $('free-rate').value = formatFigure(rate);
  const rung = LADDER.indexOf(rate);
  $('ladder').value = rung >= 0 ? String(rate) : '';
}

function restart() {
  const seed = Number($('seed').value);
  const refused = Scenario.start(device, seed, rate);
  if (refused) { $('status').textContent = refused; return; }
  $('power-switch').checked = true;
  paused = false; stepFrom = -1;
}

function togglePause() {
  if (paused || stepFrom >= 0) { paused = false; stepFrom = -1; } else { paused = true; }
  $('pause').textContent = paused ? 'Run' : 'Pause';
}

function step() {
  if (stepFrom >= 0) return;
  paused = true;
  stepFrom = device.state().cycles;
  stepUntil = device.nowMs() + STEP_LONGEST_MS;
}

function stepRate(up) {
  // From the rate given now, whoever set it last, as the window steps.
  if (!device.ended()) rate = device.doseRate();
  if (up) {
    const next = LADDER.find((r) => r > rate * (1 + 1e-9));
    if (next !== undefined) setRate(next);
  } else {
    const lower = LADDER.filter((r) => r < rate * (1 - 1e-9));
    if (lower.length) setRate(lower[lower.length - 1]);
  }
}

// Saves `blob` as `name` through the browser's download.
function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// The display log so far, as orvane-sim --log writes it, and the screen as
// orvane-sim --screenshot does: the canvas holds the device's pixels, one
// for one, whatever size the page shows it at.
function downloadLog() {
  download(new Blob([device.log()], {type: 'text/plain'}), 'orvane-display.log');
}

function downloadScreenshot() {
  draw();
  canvas.toBlob((png) => download(png, 'orvane-screen.png'), 'image/png');
}

function setUpControls() {
  for (const button of document.querySelectorAll('#keys button[data-key]')) {
    const key = Number(button.dataset.key);
    const press = (down) => (e) => { e.preventDefault(); button.classList.toggle('held', down); device.key(key, down); };
    button.addEventListener('pointerdown', press(true));
    button.addEventListener('pointerup', press(false));
    button.addEventListener('pointerleave', (e) => { if (button.classList.contains('held')) press(false)(e); });
  }
  $('power-switch').addEventListener('change', (e) => device.powerSwitch(e.target.checked));
  $('wake').addEventListener('click', () => device.wakeUp());
  const ladder = $('ladder');
  ladder.add(new Option('free value', ''));
  for (const r of LADDER) ladder.add(new Option(`${formatFigure(r)} µSv/h`, String(r)));
  ladder.addEventListener('change', () => { if (ladder.value) setRate(Number(ladder.value)); });
  $('free-rate').addEventListener('change', (e) => setRate(Number(e.target.value)));
  const speeds = $('speed');
  for (const s of SPEEDS) speeds.add(new Option(s === Infinity ? 'as fast as it goes' : `${s}×`, String(s)));
  speeds.addEventListener('change', () => { speed = Number(speeds.value); });
  $('restart').addEventListener('click', restart);
  $('pause').addEventListener('click', togglePause);
  $('step').addEventListener('click', step);
  $('download-log').addEventListener('click', downloadLog);
  $('download-screenshot').addEventListener('click', downloadScreenshot);

  window.addEventListener('keydown', (e) => {
    if (['INPUT', 'SELECT', 'TEXTAREA'].includes(e.target.tagName)) return;
    if (e.key in HELD_KEYS) { e.preventDefault(); if (!e.repeat) device.key(HELD_KEYS[e.key], true); return; }
    if (e.repeat) return;
    switch (e.key) {
      case 's': $('power-switch').checked = !$('power-switch').checked; device.powerSwitch($('power-switch').checked); break;
      case 'w': device.wakeUp(); break;
      case '+': case '=': stepRate(true); break;
      case '-': stepRate(false); break;
      case ' ': e.preventDefault(); togglePause(); break;
      case '.': step(); break;
      default: return;
    }
  });
  window.addEventListener('keyup', (e) => {
    if (e.key in HELD_KEYS) device.key(HELD_KEYS[e.key], false);
  });
  // A key held when the page loses the focus is let go, as the window does.
  window.addEventListener('blur', () => { for (const k of Object.values(HELD_KEYS)) device.key(k, false); });
  window.addEventListener('resize', fitCanvas);
}

createOrvane().then((module) => {
  device = module.orvane;
  LADDER = device.doseRateLadder();
  image = context.createImageData(800, 480);
  setUpControls();
  window.orvaneSound.setUp();
  Scenario.setUp();
  fitCanvas();
  setRate(Scenario.initialRate(rate));
  restart();
  // For the page's tests: the device and whether the controls are set up.
  window.orvaneDevice = device;
  window.orvanePageReady = true;
  requestAnimationFrame(frame);
});
