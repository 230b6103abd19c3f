// The page in headless chromium, driven by puppeteer-core: it loads from the
// static folder with no console error and no failed request; its canvas,
// after a set run, is the native screenshot pixel for pixel; each button and
// each keyboard key of the window's table holds its own device key for as
// long as it is held; pause holds device time and a step ends at the next
// measurement cycle; the downloads are orvane-sim's display log and
// screenshot.
//
// usage: node page_in_browser.js PAGE_DIR ORVANE_SIM NODE_MODULES WORK_DIR
'use strict';
const assert = require('node:assert');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const [pageDir, orvaneSim, nodeModules, workDir] = process.argv.slice(2);
const {launchChromium, openMeterPage} = require('./chromium_page.js');
const {PNG} = require(path.join(nodeModules, 'pngjs'));

// The keys' pins, active low: power, menu, up, down, select.
const KEY_PINS = ['PB5', 'PB6', 'PB7', 'PB8', 'PB9'];

let browser, page;
const problems = [];

test.before(async () => {
  browser = await launchChromium(nodeModules);
  page = await openMeterPage(browser, 'file://' + path.join(pageDir, 'index.html'), problems);
});

test.after(async () => { if (browser) await browser.close(); });

test('loads with no console error or failed request, and runs', async () => {
  await page.waitForFunction('window.orvaneDevice.nowMs() > 500', {timeout: 20000});
  assert.deepStrictEqual(problems, []);
  assert.match(await page.$eval('#status', (e) => e.textContent), /^\d+:\d\d:\d\d\.\d · dose rate 0\.12 uSv\/h/);
});

test('the canvas after a set run is the native screenshot', async () => {
  const [seed, rate, ms] = [5, 2, 25000];
  const png = path.join(workDir, 'page-native.png');
  execFileSync(orvaneSim, ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`,
                           '--log', '/dev/null', '--screenshot', png]);
  const native = PNG.sync.read(fs.readFileSync(png));
  await page.click('#pause');
  const pixels = await page.evaluate(async (seed, rate, ms) => {
    const d = window.orvaneDevice;
    d.start(seed, rate);
    d.runTo(ms);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }, seed, rate, ms);
  await page.click('#pause');
  assertSamePixels(pixels, native.data);
});

// RGBA pixels compared as the device's RGB565: 5, 6 and 5 bits.
function assertSamePixels(pixels, native) {
  assert.strictEqual(pixels.length, native.length);
  let off = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    for (const [c, bits] of [[0, 3], [1, 2], [2, 3]]) {
      if (pixels[i + c] >> bits !== native[i + c] >> bits) { off++; break; }
    }
  }
  assert.strictEqual(off, 0, `${off} pixels differ`);
}

async function downloaded(dir, name) {
  const file = path.join(dir, name);
  for (let waited = 0; !fs.existsSync(file); waited += 100) {
    if (waited > 20000) throw new Error(`${name} was not downloaded`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return fs.readFileSync(file);
}

test('the downloads are orvane-sim\'s display log and screenshot', async () => {
  const [seed, rate, ms] = [3, 5, 12000];
  const log = path.join(workDir, 'download-native.log'), png = path.join(workDir, 'download-native.png');
  execFileSync(orvaneSim, ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`,
                           '--log', log, '--screenshot', png]);
  const dir = fs.mkdtempSync(path.join(workDir, 'downloads-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  await page.click('#pause');
  await page.evaluate((seed, rate, ms) => { window.orvaneDevice.start(seed, rate); window.orvaneDevice.runTo(ms); },
                      seed, rate, ms);
  await page.click('#download-log');
  await page.click('#download-screenshot');
  assert.ok((await downloaded(dir, 'orvane-display.log')).equals(fs.readFileSync(log)), 'the logs differ');
  assertSamePixels(PNG.sync.read(await downloaded(dir, 'orvane-screen.png')).data,
                   PNG.sync.read(fs.readFileSync(png)).data);
  await page.click('#pause');
  assert.deepStrictEqual(problems, []);
});

test('pause holds device time, and a step ends at the next cycle', async () => {
  const now = () => page.evaluate(() => window.orvaneDevice.nowMs());
  const cycles = () => page.evaluate(() => window.orvaneDevice.state().cycles);
  await page.click('#pause');
  const held = await now();
  await new Promise((r) => setTimeout(r, 2000));
  assert.strictEqual(await now(), held);
  assert.match(await page.$eval('#status', (e) => e.textContent), /paused/);
  const before = await cycles();
  await page.click('#step');
  await page.waitForFunction((n) => window.orvaneDevice.state().cycles > n &&
                             document.getElementById('status').textContent.includes('paused'), {timeout: 20000}, before);
  assert.strictEqual(await cycles(), before + 1);
  const stepped = await now();
  await new Promise((r) => setTimeout(r, 2000));
  assert.strictEqual(await now(), stepped);
  await page.click('#pause');
  await page.waitForFunction((t) => window.orvaneDevice.nowMs() > t, {timeout: 20000}, stepped);
});

// The simulator's window ladder, as its help names it: 1-2-5 from 0.01 to
// 100000 uSv/h; + and - step along it from a rate off it.
test('the dose-rate list and + and - are the window\'s ladder', async () => {
  const ladder = [];
  for (let decade = 0.01; decade < 100000; decade *= 10) {
    for (const m of [1, 2, 5]) ladder.push(Number((decade * m).toPrecision(1)));
  }
  ladder.push(100000);
  const listed = await page.$$eval('#ladder option', (o) => o.map((e) => e.value).filter((v) => v !== '').map(Number));
  assert.deepStrictEqual(listed, ladder);
  const rateAfter = async (key) => {
    await page.keyboard.press(key);
    return page.evaluate(() => window.orvaneDevice.doseRate());
  };
  await page.$eval('#free-rate', (e) => { e.value = '0.12'; e.dispatchEvent(new Event('change')); });
  assert.deepStrictEqual([await rateAfter('+'), await rateAfter('+'), await rateAfter('-'), await rateAfter('-')],
                         [0.2, 0.5, 0.2, 0.1]);
  await page.$eval('#free-rate', (e) => { e.value = '0.12'; e.dispatchEvent(new Event('change')); });
  assert.deepStrictEqual(problems, []);
});

async function keysHeld() {
  return page.evaluate((pins) => pins.map((p) => window.orvaneDevice.pin(p) === 0), KEY_PINS);
}

test('each control and keyboard key holds its own device key', async (t) => {
  const none = [false, false, false, false, false];
  const only = (k) => none.map((_, i) => i === k);
  // [what, how to press, how to let go, the device key]
  const controls = [
    ...['Power', 'Menu', 'Up', 'Down', 'Select'].map((label, k) => [
      `the ${label} button`,
      async () => { const b = await page.$(`#keys button[data-key="${k}"]`); const box = await b.boundingBox();
                    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2); await page.mouse.down(); },
      async () => page.mouse.up(), k]),
    ...[['p', 0], ['m', 1], ['ArrowUp', 2], ['ArrowDown', 3], ['Enter', 4]].map(([key, k]) => [
      `the ${key} key`, async () => page.keyboard.down(key), async () => page.keyboard.up(key), k]),
  ];
  await page.focus('body');
  for (const [what, press, release, k] of controls) {
    await t.test(what, async () => {
      assert.deepStrictEqual(await keysHeld(), none);
      await press();
      // Held on the device for as long as it is held on the page.
      await page.evaluate(() => window.orvaneDevice.advance(300));
      assert.deepStrictEqual(await keysHeld(), only(k));
      await page.evaluate(() => window.orvaneDevice.advance(300));
      assert.deepStrictEqual(await keysHeld(), only(k));
      await release();
      assert.deepStrictEqual(await keysHeld(), none);
    });
  }
  await t.test('the S key and the switch flip the power switch', async () => {
    const switchOn = () => page.evaluate(() => window.orvaneDevice.pin('PB1') === 1);
    assert.strictEqual(await switchOn(), true);
    await page.keyboard.press('s');
    assert.strictEqual(await switchOn(), false);
    await page.click('#power-switch');
    assert.strictEqual(await switchOn(), true);
  });
  assert.deepStrictEqual(problems, []);
});
