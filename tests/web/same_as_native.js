// The wasm build against orvane-sim: for each scenario, the display log is
// the same bytes and the screen at the end the same pixels (the native
// screenshot's 8-bit channels taken back to RGB565).
//
// usage: node same_as_native.js ORVANE_JS ORVANE_SIM NODE_MODULES WORK_DIR
'use strict';
const assert = require('node:assert');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const [orvaneJs, orvaneSim, nodeModules, workDir] = process.argv.slice(2);
const {PNG} = require(path.join(nodeModules, 'pngjs'));
const createOrvane = require(orvaneJs);

const keys = {power: 0, menu: 1, up: 2, down: 3, select: 4};

// Events, as an events file has them: [at ms, 'press', key, held ms],
// [at ms, 'switch', 'on' or 'off'], [at ms, 'wake'].
const scenarios = [
  {name: 'background, first cycles', seed: 1, rate: 0.12, ms: 20000, events: []},
  {name: 'an alarm at 50 uSv/h', seed: 7, rate: 50, ms: 40000, events: []},
  {name: 'the menu walked by keys', seed: 3, rate: 0.3, ms: 15000,
   events: [[5000, 'press', 'menu', 600], [7000, 'press', 'down', 600], [9000, 'press', 'down', 600],
            [11000, 'press', 'select', 600]]},
  // Each wake-up powers the firmware on again from its initial data.
  {name: 'standby and two wake-ups', seed: 2, rate: 1, ms: 26000,
   events: [[4000, 'switch', 'off'], [8000, 'switch', 'on'], [9000, 'wake'], [14000, 'press', 'power', 2500],
            [20000, 'wake']]},
];

function eventLine([at, kind, what, held]) {
  if (kind === 'press') return `${at}ms press ${what} ${held}ms\n`;
  return `${at}ms ${kind}${what ? ' ' + what : ''}\n`;
}

function nativeRun(s) {
  const base = path.join(workDir, s.name.replace(/[^a-z0-9]+/g, '-'));
  const args = ['--seed', String(s.seed), '--dose-rate', String(s.rate), '--for', `${s.ms / 1000}s`,
                '--log', `${base}.log`, '--screenshot', `${base}.png`];
  if (s.events.length) {
    fs.writeFileSync(`${base}.events`, s.events.map(eventLine).join(''));
    args.push('--events', `${base}.events`);
  }
  execFileSync(orvaneSim, args);
  return {log: fs.readFileSync(`${base}.log`, 'latin1'), png: PNG.sync.read(fs.readFileSync(`${base}.png`))};
}

function webRun(module, s) {
  const o = module.orvane;
  assert.strictEqual(o.start(s.seed, s.rate), '');
  const actions = [];
  for (const [at, kind, what, held] of s.events) {
    if (kind === 'press') {
      actions.push([at, () => o.key(keys[what], true)], [at + held, () => o.key(keys[what], false)]);
    } else if (kind === 'switch') {
      actions.push([at, () => o.powerSwitch(what === 'on')]);
    } else {
      actions.push([at, () => o.wakeUp()]);
    }
  }
  actions.sort((a, b) => a[0] - b[0]);
  for (const [at, act] of actions) {
    o.runTo(at);
    act();
  }
  o.runTo(s.ms);
  assert.strictEqual(o.nowMs(), s.ms);
  assert.strictEqual(o.error(), '');
  return {log: o.log(), screen: o.screen(), width: o.width(), height: o.height()};
}

function differingPixels(png, web) {
  assert.deepStrictEqual([png.width, png.height], [web.width, web.height]);
  const off = [];
  for (let i = 0; i < web.screen.length; i++) {
    const d = png.data;
    const native = ((d[4 * i] >> 3) << 11) | ((d[4 * i + 1] >> 2) << 5) | (d[4 * i + 2] >> 3);
    if (native !== web.screen[i]) off.push(`(${i % web.width},${Math.floor(i / web.width)})`);
  }
  return off;
}

test('the wasm build gives the native display log and screen', async (t) => {
  const module = await createOrvane();
  for (const s of scenarios) {
    await t.test(s.name, () => {
      const native = nativeRun(s);
      const web = webRun(module, s);
      assert.ok(native.log.length > 0);
      assert.strictEqual(web.log, native.log);
      const off = differingPixels(native.png, web);
      assert.deepStrictEqual(off.slice(0, 10), [], `${off.length} pixels differ`);
    });
  }
});

test('refuses a dose rate or seed out of range with a reason', async () => {
  const module = await createOrvane();
  for (const [seed, rate] of [[1, -1], [1, 100001], [1, NaN], [-1, 1], [1.5, 1]]) {
    assert.match(module.orvane.start(seed, rate), /dose rate .* seed/);
  }
  assert.strictEqual(module.orvane.start(1, 1), '');
});

test('a new start gives up the waiting run and its memory', async () => {
  const module = await createOrvane();
  const o = module.orvane;
  o.start(4, 2);
  o.runTo(3000);
  const first = o.log();
  const heap = module.HEAPU8.length;
  for (let i = 0; i < 400; i++) {
    o.start(i, 1);
    o.runTo(1500);
  }
  o.start(4, 2);
  o.runTo(3000);
  assert.strictEqual(o.log(), first);
  assert.strictEqual(module.HEAPU8.length, heap, 'the memory grew over the starts');
});

// orvane-sim --events in `dir`, the file named as the page names it: its
// display log, and its lines on standard error without "orvane-sim: ".
function nativeEvents(dir, name, text, args) {
  fs.writeFileSync(path.join(dir, name), text);
  const run = spawnSync(orvaneSim, [...args, '--events', name, '--log', 'events.log'], {cwd: dir, encoding: 'latin1'});
  const lines = run.stderr.split('\n').filter((l) => l).map((l) => l.replace(/^orvane-sim: /, ''));
  const log = fs.existsSync(path.join(dir, 'events.log')) ? fs.readFileSync(path.join(dir, 'events.log'), 'latin1') : '';
  fs.rmSync(path.join(dir, 'events.log'), {force: true});
  return {status: run.status, lines, log};
}

const examples = path.join(__dirname, '..', '..', 'sim', 'examples');

test('an events file runs as orvane-sim --events runs it, its expect lines checked alike', async (t) => {
  const module = await createOrvane();
  const o = module.orvane;
  const dir = fs.mkdtempSync(path.join(workDir, 'events-'));
  const session = fs.readFileSync(path.join(examples, 'session.events'), 'latin1');
  // [what, seed, dose rate, events file's name, its text, device ms]
  const cases = [
    ['the session example, every expectation held', 5, 0, 'session.events', session, 30000],
    // Random pulses at 2 uSv/h beep where the example expects silence.
    ['the session example, two expectations failed', 5, 2, 'session.events', session, 30000],
    ['dose-rate events and a failing command pattern', 9, 0.12, 'rates.events',
     '2s dose-rate 50\n3s expect beep within 10s\n20s cps 0\n21s expect no beep for 5s\n' +
     '4s expect command "^never seen$" within 3s\n', 30000],
  ];
  for (const [what, seed, rate, name, text, ms] of cases) {
    await t.test(what, () => {
      const native = nativeEvents(dir, name, text, ['--seed', String(seed), '--dose-rate', String(rate),
                                                   '--for', `${ms / 1000}s`]);
      assert.strictEqual(o.startScenario(seed, rate, name, new Uint8Array(Buffer.from(text, 'latin1'))), '');
      o.runTo(ms);
      assert.ok(native.log.length > 0);
      assert.strictEqual(o.log(), native.log);
      const failures = native.lines.filter((l) => !/^\d+ expectations? checked/.test(l) && !/warning/.test(l));
      assert.deepStrictEqual(o.expectFailures(), failures);
      assert.strictEqual(o.expectCounts().failed, failures.length);
      assert.strictEqual(native.status, failures.length ? 1 : 0);
    });
  }
});

test('a malformed events file is refused with orvane-sim\'s line, and nothing runs', async (t) => {
  const module = await createOrvane();
  const o = module.orvane;
  const dir = fs.mkdtempSync(path.join(workDir, 'malformed-'));
  // [what, events file's name, its text]
  const cases = [
    ['an unknown event', 'bad.events', '1s press menu 500ms\n2s frobnicate\n'],
    ['a key that is not one', 'keys.events', '1s press menu+left 1s\n'],
    ['an expect line of no known form', 'expect.events', '1s press menu 1s\n2s expect colour red\n'],
    ['a pattern RE2 refuses', 'pattern.events', '2s expect command "(unclosed" within 1s\n'],
    ['a line past the longest', 'long.events', `1s ${'x'.repeat(5000)}\n`],
    ['a time out of range', 'time.events', '2000000d wake\n'],
  ];
  for (const [what, name, text] of cases) {
    await t.test(what, () => {
      const native = nativeEvents(dir, name, text, ['--for', '10s']);
      assert.strictEqual(native.status, 2);
      assert.strictEqual(native.lines.length, 1, native.lines.join('\n'));
      o.start(1, 1);
      o.runTo(2000);
      assert.strictEqual(o.startScenario(1, 0.12, name, text), native.lines[0]);
      assert.ok(o.ended());
      o.runTo(5000);
      assert.strictEqual(o.nowMs(), 0);
      assert.strictEqual(o.log(), '');
      assert.deepStrictEqual(o.expectCounts(), {expectations: 0, failed: 0});
    });
  }
  await t.test('a reference picture, which the page has not', () => {
    const menu = fs.readFileSync(path.join(examples, 'menu.events'), 'latin1');
    assert.strictEqual(o.startScenario(1, 0.12, 'menu.events', menu),
                       "menu.events:17: reference pictures are not available on the page ('menu-settings.png')");
    assert.ok(o.ended());
  });
});

test('a scenario started anew gives up the last one, its checks and its memory', async () => {
  const module = await createOrvane();
  const o = module.orvane;
  const session = fs.readFileSync(path.join(examples, 'session.events'), 'latin1');
  o.startScenario(5, 2, 'session.events', session);
  o.runTo(15000);
  const first = {log: o.log(), failures: o.expectFailures()};
  const heap = module.HEAPU8.length;
  for (let i = 0; i < 200; i++) {
    // A waiting run, a refused one and a plain one in turn.
    o.startScenario(i, 2, 'session.events', session);
    o.runTo(i % 20 * 700);
    o.startScenario(i, 2, 'bad.events', '1s frobnicate\n');
    o.start(i, 1);
    o.runTo(200);
  }
  o.startScenario(5, 2, 'session.events', session);
  o.runTo(15000);
  assert.deepStrictEqual({log: o.log(), failures: o.expectFailures()}, first);
  assert.strictEqual(module.HEAPU8.length, heap, 'the memory grew over the starts');
});
