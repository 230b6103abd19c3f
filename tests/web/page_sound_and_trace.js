// The page's sound and pin trace in headless chromium, driven by
// puppeteer-core: sound starts only after a gesture; what the page's audio
// path plays (tapped after its mute) holds the beeps of orvane-sim's WAV for
// the same run, each at its pitch within 1 % and in step with device time
// at 1x, and nothing while the page is muted or runs at another speed; the
// pin trace downloaded is orvane-sim --vcd's for the same seed, dose rate
// and time, also a second time later in the same run, and its button names
// where a trace was cut for its size.
//
// usage: node page_sound_and_trace.js PAGE_DIR ORVANE_SIM NODE_MODULES WORK_DIR
'use strict';
const assert = require('node:assert');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const {readWav, beepsOf} = require('./sound_measure.js');

const [pageDir, orvaneSim, nodeModules, workDir] = process.argv.slice(2);
const {launchChromium, openMeterPage} = require('./chromium_page.js');

let browser, page;
const problems = [];

test.before(async () => {
  browser = await launchChromium(nodeModules);
  page = await openMeterPage(browser, 'file://' + path.join(pageDir, 'index.html'), problems);
});

test.after(async () => { if (browser) await browser.close(); });

const status = () => page.$eval('#status', (e) => e.textContent);

test('sound starts only after a click or a key', async () => {
  await page.waitForFunction('window.orvaneDevice.nowMs() > 300', {timeout: 20000});
  assert.strictEqual(await page.evaluate(() => window.orvaneSound.context), null);
  assert.match(await status(), /sound after a click or a key/);
  await page.click('#help');
  await page.waitForFunction(() => window.orvaneSound.context && window.orvaneSound.context.state === 'running',
                             {timeout: 20000});
  await page.waitForFunction(() => !document.getElementById('status').textContent.includes('sound after'),
                             {timeout: 20000});
  assert.deepStrictEqual(problems, []);
});

// Every sample the page's audio path plays after its mute, from here on.
async function tapOutput() {
  await page.evaluate(() => {
    const sound = window.orvaneSound;
    if (!window.orvaneTap) {
      const tap = sound.context.createScriptProcessor(4096, 1, 1);
      tap.onaudioprocess = (e) => { window.orvaneTapped.push(Array.from(e.inputBuffer.getChannelData(0))); };
      sound.output.connect(tap);
      tap.connect(sound.context.destination);
      window.orvaneTap = tap;
    }
    window.orvaneTapped = [];
  });
}

async function tapped() {
  return page.evaluate(() => ({rate: window.orvaneSound.context.sampleRate,
                               samples: [].concat(...window.orvaneTapped)}));
}

async function setSpeed(speed) {
  await page.select('#speed', String(speed));
}

async function setPaused(paused) {
  if ((await page.$eval('#pause', (e) => e.textContent)) !== (paused ? 'Run' : 'Pause')) await page.click('#pause');
}

async function setMuted(muted) {
  if (await page.$eval('#sound-muted', (e) => e.checked) !== muted) await page.click('#sound-muted');
}

test('the audio path plays the native beeps at their pitch, at 1x and unmuted only', async (t) => {
  // At 2 uSv/h the alarm beeps every cycle; from 3 s to 5 s, three beeps.
  const [seed, rate, fromMs, toMs] = [1, 2, 3000, 5000];
  const wav = path.join(workDir, 'sound-native.wav');
  execFileSync(orvaneSim, ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${toMs / 1000 + 1}s`,
                           '--log', '/dev/null', '--audio', wav]);
  const native = readWav(wav);
  const allNative = beepsOf(native.samples, native.rate);
  const nativeBeeps = allNative.filter((b) => b.start > fromMs / 1000 && b.end < toMs / 1000);
  assert.ok(nativeBeeps.length >= 2, `the native run beeps (${nativeBeeps.length} beeps)`);
  const shortest = Math.min(...nativeBeeps.map((b) => b.end - b.start));
  await page.click('#help');
  await tapOutput();
  // [what, speed, muted, heard, the status line's note]
  const cases = [
    ['at 1x', 1, false, true, null],
    ['muted', 1, true, false, /page sound muted/],
    ['at 2x', 2, false, false, /sound at 1x only/],
  ];
  for (const [what, speed, muted, heard, note] of cases) {
    await t.test(what, async () => {
      await setPaused(true);
      await page.evaluate((seed, rate, ms) => { window.orvaneDevice.start(seed, rate); window.orvaneDevice.runTo(ms); },
                          seed, rate, fromMs);
      await setSpeed(speed);
      await setMuted(muted);
      // What the last run scheduled ahead plays out first.
      await new Promise((r) => setTimeout(r, 500));
      await tapOutput();
      await setPaused(false);
      await page.waitForFunction((ms) => window.orvaneDevice.nowMs() >= ms, {timeout: 30000}, toMs);
      if (note) assert.match(await status(), note);
      await setPaused(true);
      // What was scheduled ahead plays out.
      await new Promise((r) => setTimeout(r, 500));
      const out = await tapped();
      assert.ok(out.samples.length >= out.rate * (toMs - fromMs) / 1000 / speed, 'the tap heard the whole run');
      const beeps = beepsOf(out.samples, out.rate);
      if (!heard) {
        assert.strictEqual(out.samples.reduce((most, v) => Math.max(most, Math.abs(v)), 0), 0, 'nothing is played');
        return;
      }
      // The tap's start and end may cut a beep: the whole ones, each matched
      // to the native beep it is, in step with device time (the native
      // run's beeps as far apart), at its pitch; none of the native run's
      // between the two times missing.
      const whole = beeps.filter((b) => b.end - b.start >= 0.8 * shortest);
      const heardAs = (offset) => whole.map((b) => allNative.find((n) => Math.abs(b.start + offset - n.start) <= 0.025));
      const offsets = allNative.map((n) => n.start - (whole.length ? whole[0].start : 0));
      const offset = offsets.find((o) => heardAs(o).every((n) => n));
      assert.ok(offset !== undefined, `the beeps heard are the native run's, as far apart: ${JSON.stringify(beeps)}`);
      heardAs(offset).forEach((n, i) => {
        assert.ok(Math.abs(whole[i].hz - n.hz) <= n.hz * 0.01, `beep ${i}: ${whole[i].hz} Hz, the native ${n.hz} Hz`);
      });
      for (const n of nativeBeeps) {
        assert.ok(whole.some((b) => Math.abs(b.start + offset - n.start) <= 0.025), `the native beep at ${n.start} s heard`);
      }
    });
  }
  await setSpeed(1);
  await setMuted(false);
  await setPaused(false);
  assert.deepStrictEqual(problems, []);
});

async function downloaded(dir, name) {
  const file = path.join(dir, name);
  for (let waited = 0; !fs.existsSync(file); waited += 100) {
    if (waited > 20000) throw new Error(`${name} was not downloaded`);
    await new Promise((r) => setTimeout(r, 100));
  }
  // Complete once its size holds.
  for (let size = -1; size !== fs.statSync(file).size;) {
    size = fs.statSync(file).size;
    await new Promise((r) => setTimeout(r, 200));
  }
  return fs.readFileSync(file);
}

test('the pin trace downloaded is orvane-sim --vcd\'s, and the run goes on as it was', async () => {
  const [seed, rate] = [3, 5];
  const cdp = await browser.target().createCDPSession();
  await setPaused(true);
  await page.evaluate((seed, rate) => window.orvaneDevice.start(seed, rate), seed, rate);
  for (const ms of [7000, 12500]) {
    const vcd = path.join(workDir, `trace-native-${ms}.vcd`);
    execFileSync(orvaneSim, ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`,
                             '--log', '/dev/null', '--vcd', vcd]);
    const dir = fs.mkdtempSync(path.join(workDir, 'trace-'));
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
    await page.evaluate((ms) => window.orvaneDevice.runTo(ms), ms);
    await page.click('#download-trace');
    assert.ok((await downloaded(dir, 'orvane-pins.vcd')).equals(fs.readFileSync(vcd)), `the traces at ${ms} ms differ`);
  }
  // Cut for its size, the button names where.
  await page.evaluate(() => { const d = window.orvaneDevice; d.start(4, 5); d.setTraceMostBytes(300000); d.runTo(30000); });
  await page.waitForFunction(() => document.getElementById('download-trace').textContent ===
                             'Download the pin trace (VCD, cut at 0:00:30.0 for its size)', {timeout: 20000});
  await setPaused(false);
  assert.deepStrictEqual(problems, []);
});
