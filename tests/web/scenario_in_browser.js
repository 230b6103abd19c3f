// Scenarios on the page in headless chromium, driven by puppeteer-core: an
// events file given in the link, picked or pasted gives the display log
// orvane-sim --events gives for it, byte for byte, and its failing expect
// lines are listed with orvane-sim's text; the copied link opens the same
// run in another page; a malformed events text shows orvane-sim's one-line
// error and runs nothing; a link past its bound is refused in one line.
//
// usage: node scenario_in_browser.js PAGE_DIR ORVANE_SIM NODE_MODULES WORK_DIR
'use strict';
const assert = require('node:assert');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const [pageDir, orvaneSim, nodeModules, workDir] = process.argv.slice(2);
const {launchChromium, openMeterPage} = require('./chromium_page.js');

const pageUrl = 'file://' + path.join(pageDir, 'index.html');
const examples = path.join(__dirname, '..', '..', 'sim', 'examples');
const session = fs.readFileSync(path.join(examples, 'session.events'), 'latin1');

let browser;
const problems = [];

test.before(async () => { browser = await launchChromium(nodeModules); });

test.after(async () => { if (browser) await browser.close(); });

const openPage = (url) => openMeterPage(browser, url, problems);

function linkOf(fields) {
  return pageUrl + '#' + Object.entries(fields).map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
}

// orvane-sim --events with the file named as the page names it: the
// display log, and its lines on standard error without "orvane-sim: ".
function nativeEvents(name, text, args) {
  const dir = fs.mkdtempSync(path.join(workDir, 'scenario-'));
  fs.writeFileSync(path.join(dir, name), text, 'latin1');
  const run = spawnSync(orvaneSim, [...args, '--events', name, '--log', 'events.log'], {cwd: dir, encoding: 'latin1'});
  const lines = run.stderr.split('\n').filter((l) => l).map((l) => l.replace(/^orvane-sim: /, ''));
  const logFile = path.join(dir, 'events.log');
  return {status: run.status, lines, log: fs.existsSync(logFile) ? fs.readFileSync(logFile, 'latin1') : ''};
}

const failuresOf = (native) => native.lines.filter((l) => !/^\d+ expectations? checked/.test(l));

// Paused, then run to `ms` device milliseconds: the log so far, and the
// failures as the page lists them.
async function runPageTo(page, ms) {
  await page.click('#pause');
  await page.evaluate((ms) => window.orvaneDevice.runTo(ms), ms);
  await page.waitForFunction((n) => document.querySelectorAll('#expect-failures li').length === n &&
                             document.getElementById('expect-summary').textContent.includes(`${n} failed`),
                             {timeout: 20000}, await page.evaluate(() => window.orvaneDevice.expectCounts().failed));
  return {
    log: await page.evaluate(() => window.orvaneDevice.log()),
    failures: await page.$$eval('#expect-failures li', (items) => items.map((i) => i.textContent)),
    summary: await page.$eval('#expect-summary', (e) => e.textContent),
  };
}

test('a scenario in the link, picked or pasted runs as orvane-sim --events, its failures listed', async (t) => {
  // Random pulses at 2 uSv/h from seed 5 make some of the session's
  // expectations fail (the default build's firmware: a beep while muted,
  // and the display's rail; the revised one's: the beep).
  const [seed, rate, ms] = [5, 2, 30000];
  const args = ['--seed', String(seed), '--dose-rate', String(rate), '--for', `${ms / 1000}s`];
  const sessionFile = path.join(workDir, 'session.events');
  fs.writeFileSync(sessionFile, session, 'latin1');
  // [how it is given, the page's name for it, how to give it]
  const ways = [
    ['in the link', 'session.events', () => openPage(linkOf({events: session, seed, rate, name: 'session.events'}))],
    ['in the link, unnamed', 'scenario.events', () => openPage(linkOf({events: session, seed, rate}))],
    ['picked as a file', 'session.events', async () => {
      const page = await openPage(pageUrl);
      await setSeedAndRate(page, seed, rate);
      await (await page.$('#events-file')).uploadFile(sessionFile);
      await page.waitForFunction(() => document.getElementById('scenario-message').textContent.includes('running'));
      return page;
    }],
    ['pasted', 'scenario.events', async () => {
      const page = await openPage(pageUrl);
      await setSeedAndRate(page, seed, rate);
      await page.$eval('#events-text', (e, text) => { e.value = text; }, session);
      await page.click('#run-events');
      return page;
    }],
  ];
  for (const [how, name, give] of ways) {
    await t.test(how, async () => {
      const native = nativeEvents(name, session, args);
      const failures = failuresOf(native);
      assert.ok(failures.length >= 1, native.lines.join('\n'));
      const page = await give();
      assert.strictEqual(await page.$eval('#scenario-message', (e) => e.textContent), `running ${name}`);
      const shown = await runPageTo(page, ms);
      assert.ok(shown.log === native.log, `the display logs differ (${shown.log.length} and ${native.log.length} bytes)`);
      assert.deepStrictEqual(shown.failures, failures);
      assert.strictEqual(shown.summary, `17 expect lines, ${failures.length} failed so far`);
      await page.close();
    });
  }
  assert.deepStrictEqual(problems, []);
});

async function setSeedAndRate(page, seed, rate) {
  await page.$eval('#seed', (e, seed) => { e.value = String(seed); }, seed);
  await page.$eval('#free-rate', (e, rate) => { e.value = String(rate); e.dispatchEvent(new Event('change')); }, rate);
}

test('the copied link opens the same run in another page', async () => {
  const text = '2s press menu 500ms\n4s press down 500ms\n5s dose-rate 20\n6s expect page 2\n9s press menu 2s\n';
  const page = await openPage(pageUrl);
  await setSeedAndRate(page, 11, 0.5);
  await page.$eval('#events-text', (e, text) => { e.value = text; }, text);
  await page.click('#run-events');
  await page.click('#copy-link');
  const link = await page.$eval('#scenario-link', (e) => e.value);
  assert.ok(link.startsWith(pageUrl + '#events='), link);
  assert.match(link, /&seed=11&rate=0\.5$/);
  assert.strictEqual(await page.evaluate(() => location.href), link);
  const first = await runPageTo(page, 15000);
  // The status line has the events file's dose rate, not the page's.
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('dose rate 20 uSv/h'),
                             {timeout: 20000});
  const other = await openPage(link);
  const second = await runPageTo(other, 15000);
  const native = nativeEvents('scenario.events', text, ['--seed', '11', '--dose-rate', '0.5', '--for', '15s']);
  assert.ok(first.log === native.log, 'the first page\'s log is not orvane-sim\'s');
  assert.ok(second.log === first.log, 'the linked page\'s log differs');
  assert.deepStrictEqual([first.failures, second.failures], [failuresOf(native), failuresOf(native)]);
  assert.strictEqual(failuresOf(native).length, 1);
  await page.close();
  await other.close();
  assert.deepStrictEqual(problems, []);
});

test('a malformed events text shows orvane-sim\'s one line and runs nothing', async (t) => {
  // [what, the events text]
  const cases = [
    ['an unknown event', '1s press menu 500ms\n2s frobnicate\n'],
    ['an expect line of no known form', '2s expect colour red\n'],
    ['a pattern RE2 refuses', '2s expect command "(unclosed" within 1s\n'],
  ];
  for (const [what, text] of cases) {
    await t.test(what, async () => {
      const native = nativeEvents('scenario.events', text, ['--for', '10s']);
      assert.strictEqual(native.status, 2);
      assert.strictEqual(native.lines.length, 1);
      for (const page of [await openPage(linkOf({events: text})), await pasted(text)]) {
        assert.strictEqual(await page.$eval('#scenario-message', (e) => e.textContent), native.lines[0]);
        await new Promise((r) => setTimeout(r, 500));
        assert.deepStrictEqual(await page.evaluate(() => [window.orvaneDevice.nowMs(), window.orvaneDevice.log()]),
                               [0, '']);
        await page.close();
      }
    });
  }
  await t.test('a reference picture, which the page has not', async () => {
    const menu = fs.readFileSync(path.join(examples, 'menu.events'), 'latin1');
    const page = await openPage(linkOf({events: menu, name: 'menu.events'}));
    assert.strictEqual(await page.$eval('#scenario-message', (e) => e.textContent),
                       "menu.events:17: reference pictures are not available on the page ('menu-settings.png')");
    await page.close();
  });
  assert.deepStrictEqual(problems, []);
});

async function pasted(text) {
  const page = await openPage(pageUrl);
  await page.$eval('#events-text', (e, text) => { e.value = text; }, text);
  await page.click('#run-events');
  return page;
}

test('a link is refused past its bound, or when it is not URL-encoded', async (t) => {
  // [what, the link's hash, the message]
  const long = '1s wake\n'.repeat(8193);  // 65544 bytes
  const cases = [
    ['events text past 65536 bytes', `events=${encodeURIComponent(long)}`,
     'the link\'s scenario is 65544 bytes, more than a link carries (65536): not run; pick it as a file instead'],
    ['a broken escape', 'events=%E0%A4%A', 'the link\'s events is not URL-encoded text (encodeURIComponent)'],
    ['a rate out of range', `events=${encodeURIComponent('1s wake\n')}&rate=200000`,
     'the link\'s rate "200000" is not a dose rate of 0 to 100000 uSv/h'],
  ];
  for (const [what, hash, message] of cases) {
    await t.test(what, async () => {
      const page = await openPage(`${pageUrl}#${hash}`);
      assert.strictEqual(await page.$eval('#scenario-message', (e) => e.textContent), message);
      await page.close();
    });
  }
  await t.test('copy link refuses a scenario past the bound', async () => {
    const page = await pasted(long);
    await page.click('#copy-link');
    assert.strictEqual(await page.$eval('#scenario-message', (e) => e.textContent),
                       'this scenario is 65544 bytes, more than a link carries (65536): give the file instead');
    assert.strictEqual(await page.$eval('#scenario-link', (e) => e.hidden), true);
    await page.close();
  });
  assert.deepStrictEqual(problems, []);
});
