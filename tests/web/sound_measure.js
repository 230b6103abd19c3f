// The beeper's sound measured the same way wherever it comes from (the
// native WAV, the wasm build's samples, what the page's audio path plays):
// its beeps found by their tone, each beep's pitch the frequency of the
// largest DFT magnitude over the beep.
'use strict';

// The tone the beeps are looked for at (Hz); the pitch is then measured.
const NOMINAL_HZ = 1228;
const WINDOW_S = 0.01;
// A window is in a beep where the nominal tone holds this share of the
// signal's RMS (a square wave's fundamental: 0.64; clicks: below 0.15).
const TONE_SHARE = 0.45;

// A 16-bit PCM WAV file's sample rate and samples (full scale 1).
function readWav(file) {
  const fs = require('node:fs');
  const b = fs.readFileSync(file);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WAVE') throw new Error(`${file}: not a WAV file`);
  let rate = 0;
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      if (b.readUInt16LE(at + 8) !== 1 || b.readUInt16LE(at + 10) !== 1 || b.readUInt16LE(at + 22) !== 16) {
        throw new Error(`${file}: not 16-bit mono PCM`);
      }
      rate = b.readUInt32LE(at + 12);
    } else if (id === 'data') {
      const samples = new Float32Array(size / 2);
      for (let i = 0; i < samples.length; i++) samples[i] = b.readInt16LE(at + 8 + 2 * i) / 32768;
      return {rate, samples};
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

function mean(s, from, to) {
  let m = 0;
  for (let i = from; i < to; i++) m += s[i];
  return m / (to - from);
}

// The magnitude at `hz` of s[from, to) with its mean taken away, per sample.
function magnitude(s, rate, from, to, hz) {
  const m = mean(s, from, to), w = 2 * Math.PI * hz / rate;
  let re = 0, im = 0;
  for (let i = from; i < to; i++) {
    re += (s[i] - m) * Math.cos(w * i);
    im += (s[i] - m) * Math.sin(w * i);
  }
  return Math.hypot(re, im) / (to - from);
}

function rms(s, from, to) {
  const m = mean(s, from, to);
  let v = 0;
  for (let i = from; i < to; i++) v += (s[i] - m) ** 2;
  return Math.sqrt(v / (to - from));
}

// The largest magnitude between 0.8 and 1.25 times the nominal tone, to
// 0.05 Hz: a coarse scan, then a fine one around its best.
function peakHz(s, rate, from, to) {
  let best = 0, bestHz = 0;
  const scan = (low, high, step) => {
    for (let hz = low; hz <= high; hz += step) {
      const v = magnitude(s, rate, from, to, hz);
      if (v > best) { best = v; bestHz = hz; }
    }
  };
  scan(NOMINAL_HZ * 0.8, NOMINAL_HZ * 1.25, 2);
  scan(bestHz - 2, bestHz + 2, 0.05);
  return bestHz;
}

// The beeps in `samples` at `rate`: [{start, end (seconds from the first
// sample), hz}], each at least 30 ms long.
function beepsOf(samples, rate) {
  const w = Math.round(rate * WINDOW_S);
  const beeps = [];
  let from = -1;
  const close = (to) => {
    if (from >= 0 && to - from >= 3 * w) beeps.push({start: from / rate, end: to / rate, hz: peakHz(samples, rate, from, to)});
    from = -1;
  };
  for (let i = 0; i + w <= samples.length; i += w) {
    const r = rms(samples, i, i + w);
    const inBeep = r > 0.01 && magnitude(samples, rate, i, i + w, NOMINAL_HZ) >= TONE_SHARE * r;
    if (inBeep && from < 0) from = i;
    if (!inBeep) close(i);
  }
  close(samples.length - samples.length % w);
  return beeps;
}

module.exports = {readWav, beepsOf};
