// The wasm build's sound and pin trace against orvane-sim's: the beeper's
// samples are those of --audio's WAV (to its 16-bit rounding), from power-on
// or from wherever the page starts to listen; the trace at any time of a run
// is the bytes --vcd writes for a run that ends then, and the run goes on as
// it was; a trace cut for its size is --vcd's of the run up to the cut. An
// events file run through startScenario gives --events' sound and trace.
//
// usage: node sound_and_trace_same_as_native.js ORVANE_JS ORVANE_SIM WORK_DIR
'use strict';
const assert = require('node:assert');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const {readWav} = require('./sound_measure.js');

const [orvaneJs, orvaneSim, workDir] = process.argv.slice(2);
const createOrvane = require(orvaneJs);

const keys = {power: 0, menu: 1, up: 2, down: 3, select: 4};

// [name, seed, dose rate, events: [at ms, 'press', key, held ms] or
// [at ms, 'switch', 'on' or 'off'] or [at ms, 'wake']]
const scenarios = [
  ['alarms at 2 uSv/h', 1, 2, []],
  ['clicks at 0.3 uSv/h, the menu walked', 3, 0.3, [[3000, 'press', 'menu', 600], [5000, 'press', 'down', 600]]],
  ['standby and a wake-up', 2, 1, [[3000, 'switch', 'off'], [6000, 'switch', 'on'], [7000, 'wake']]],
];

function native(name, seed, rate, events, ms, outputs) {
  const base = path.join(workDir, `${name.replace(/[^a-z0-9]+/g, '-')}-${ms}`);
  const args = ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`, '--log', '/dev/null'];
  if (events.length) {
    fs.writeFileSync(`${base}.events`, events.map(([at, kind, what, held]) =>
      kind === 'press' ? `${at}ms press ${what} ${held}ms\n` : `${at}ms ${kind}${what ? ' ' + what : ''}\n`).join(''));
    args.push('--events', `${base}.events`);
  }
  if (outputs.includes('wav')) args.push('--audio', `${base}.wav`);
  if (outputs.includes('vcd')) args.push('--vcd', `${base}.vcd`);
  execFileSync(orvaneSim, args);
  return {wav: outputs.includes('wav') ? readWav(`${base}.wav`).samples : null,
          vcd: outputs.includes('vcd') ? fs.readFileSync(`${base}.vcd`) : null};
}

// Runs the wasm build to each of `stops` (ms, in order), calling
// `at(ms)` at each; the events fall at their times between.
function webRun(o, seed, rate, events, stops, at) {
  assert.strictEqual(o.start(seed, rate), '');
  const actions = [];
  for (const [t, kind, what, held] of events) {
    if (kind === 'press') actions.push([t, () => o.key(keys[what], true)], [t + held, () => o.key(keys[what], false)]);
    else if (kind === 'switch') actions.push([t, () => o.powerSwitch(what === 'on')]);
    else actions.push([t, () => o.wakeUp()]);
  }
  for (const stop of stops) actions.push([stop, () => at(stop)]);
  actions.sort((a, b) => a[0] - b[0]);
  for (const [t, act] of actions) {
    o.runTo(t);
    act();
  }
}

// The samples taken from the wasm build, as 16-bit values would give them,
// against the WAV's from sample `from` on.
function assertSameSamples(taken, wav, from) {
  assert.ok(wav.length - from === taken.length, `${taken.length} samples, the WAV has ${wav.length - from}`);
  let off = 0, firstOff = -1;
  for (let i = 0; i < taken.length; i++) {
    if (Math.abs(taken[i] - wav[from + i]) > 1 / 32768) {
      off++;
      if (firstOff < 0) firstOff = from + i;
    }
  }
  assert.strictEqual(off, 0, `${off} samples differ, the first at ${firstOff}`);
}

let wasm;
test.before(async () => { wasm = await createOrvane(); });

test('the sound is the native WAV\'s', async (t) => {
  const ms = 9000;
  for (const [name, seed, rate, events] of scenarios) {
    const {wav} = native(name, seed, rate, events, ms, ['wav']);
    await t.test(`${name}, listened to from power-on`, () => {
      const o = wasm.orvane;
      const taken = [];
      let next = 0;
      webRun(o, seed, rate, events, [0, 1000, 2500, 4000, 5500, 7000, ms], (stop) => {
        if (stop === 0) o.listen(true);
        const {first, samples} = o.takeSound();
        if (samples.length) assert.strictEqual(first, next, 'each take goes on from the last');
        next += samples.length;
        taken.push(...samples);
      });
      assertSameSamples(taken, wav, 0);
    });
    await t.test(`${name}, listened to from 4321.7 ms`, () => {
      const o = wasm.orvane;
      const from = 4321.7;
      let taken = [], first = -1;
      webRun(o, seed, rate, events, [from, ms], (stop) => {
        if (stop === from) { o.listen(true); return; }
        ({first, samples: taken} = o.takeSound());
      });
      // The sample holding the time it starts at, whose start is not heard.
      assert.strictEqual(first, Math.floor(from * 44.1));
      assertSameSamples(taken.slice(1), wav, first + 1);
    });
  }
});

test('the page\'s takes: none while not listening, and at most ten seconds kept', () => {
  const o = wasm.orvane;
  o.start(1, 2);
  o.runTo(3000);
  assert.strictEqual(o.takeSound().samples.length, 0);
  o.listen(true);
  o.runTo(15000);
  const {first, samples} = o.takeSound();
  assert.strictEqual(samples.length, 10 * 44100);
  assert.strictEqual(first, 15 * 44100 - samples.length);
  o.listen(false);
  o.runTo(16000);
  assert.strictEqual(o.takeSound().samples.length, 0);
});

test('the pin trace is the native --vcd\'s at any time, and the run goes on as it was', async (t) => {
  const stops = [2000, 4500.5, 8000];
  for (const [name, seed, rate, events] of scenarios) {
    await t.test(name, () => {
      const traces = [];
      webRun(wasm.orvane, seed, rate, events, stops, () => traces.push(Buffer.from(wasm.orvane.trace())));
      stops.forEach((ms, i) => {
        const {vcd} = native(name, seed, rate, events, ms, ['vcd']);
        assert.ok(traces[i].equals(vcd), `at ${ms} ms: ${traces[i].length} bytes, the native ${vcd.length}`);
      });
    });
  }
});

const examples = path.join(__dirname, '..', '..', 'sim', 'examples');

test('an events file\'s sound and pin trace are orvane-sim --events\'', async (t) => {
  const session = fs.readFileSync(path.join(examples, 'session.events'), 'latin1');
  // [what, seed, dose rate, events file's name, its text, device ms]
  const cases = [
    // Keys, the device's mute, standby and a wake-up, with expect lines on
    // pins and beeps (two of them fail at 2 uSv/h, which changes nothing).
    ['the session example at 2 uSv/h', 5, 2, 'session.events', session, 25000],
    ['dose-rate and cps events', 9, 0.12, 'rates.events',
     '2s dose-rate 50\n3s expect beep within 10s\n8s cps 0\n9s expect pin PB3 low\n', 12000],
  ];
  for (const [what, seed, rate, name, text, ms] of cases) {
    await t.test(what, () => {
      const dir = fs.mkdtempSync(path.join(workDir, 'events-'));
      fs.writeFileSync(path.join(dir, name), text, 'latin1');
      const run = spawnSync(orvaneSim, ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`,
                                        '--log', '/dev/null', '--events', name, '--audio', 'run.wav', '--vcd', 'run.vcd'],
                            {cwd: dir, encoding: 'latin1'});
      assert.ok(run.status === 0 || run.status === 1, run.stderr);
      const o = wasm.orvane;
      assert.strictEqual(o.startScenario(seed, rate, name, new Uint8Array(Buffer.from(text, 'latin1'))), '');
      o.listen(true);
      const taken = [];
      for (let stop = 1000; stop <= ms; stop += 1000) {
        o.runTo(stop);
        taken.push(...o.takeSound().samples);
      }
      assertSameSamples(taken, readWav(path.join(dir, 'run.wav')).samples, 0);
      const vcd = fs.readFileSync(path.join(dir, 'run.vcd'));
      const trace = Buffer.from(o.trace());
      assert.ok(trace.equals(vcd), `${trace.length} bytes, the native ${vcd.length}`);
      fs.rmSync(dir, {recursive: true});
    });
  }
});

test('a start refused has neither sound nor trace', async (t) => {
  // [what, the start refused, its message]
  const cases = [
    ['a dose rate out of range', (o) => o.start(1, -1), /dose rate/],
    ['an events file with a bad line', (o) => o.startScenario(1, 2, 'bad.events', '1s frobnicate\n'), /bad\.events:1:/],
  ];
  for (const [what, refusedStart, message] of cases) {
    await t.test(what, () => {
      const o = wasm.orvane;
      o.start(1, 2);
      o.listen(true);
      o.runTo(2000);
      assert.match(refusedStart(o), message);
      assert.strictEqual(o.trace().length, 0);
      assert.strictEqual(o.takeSound().samples.length, 0);
    });
  }
});

test('a trace cut for its size is the native --vcd\'s up to the cut', () => {
  const o = wasm.orvane;
  o.start(4, 5);
  o.setTraceMostBytes(300000);
  let ms = 0;
  while (o.traceCutMs() < 0 && ms < 60000) o.runTo(ms += 1000);
  assert.ok(o.traceCutMs() > 0, 'the trace was cut');
  const cut = o.traceCutMs();
  o.runTo(ms + 3000);
  assert.strictEqual(o.traceCutMs(), cut);
  const {vcd} = native('cut', 4, 5, [], cut, ['vcd']);
  assert.ok(Buffer.from(o.trace()).equals(vcd), 'the cut trace differs');
  assert.ok(vcd.length > 300000 && vcd.length < 400000, `${vcd.length} bytes`);
});
