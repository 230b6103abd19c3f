// Screenshots of the page for a person to look at: a desktop-sized and a
// phone-sized window, after a minute of device time at full speed.
//
// usage: node tools/web/page_screenshots.js [PAGE_DIR [OUT_DIR]]
// (defaults: build/web, build/web-screenshots)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const root = path.join(__dirname, '..', '..');
const [pageDir = path.join(root, 'build/web'), outDir = path.join(root, 'build/web-screenshots')] =
    process.argv.slice(2);
if (!fs.existsSync(path.join(pageDir, 'index.html'))) {
  console.error(`page_screenshots.js: no page in ${pageDir} (cmake --build --preset web builds it)`);
  process.exit(2);
}
fs.mkdirSync(outDir, {recursive: true});

(async () => {
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', args: ['--no-sandbox']});
  try {
    for (const [name, viewport] of [['desktop', {width: 1280, height: 900, deviceScaleFactor: 1}],
                                    ['phone', {width: 390, height: 844, deviceScaleFactor: 3}]]) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      await page.goto('file://' + path.resolve(pageDir, 'index.html'));
      await page.waitForFunction('window.orvanePageReady === true');
      await page.select('#speed', 'Infinity');
      await page.waitForFunction('window.orvaneDevice.nowMs() >= 60000', {timeout: 60000});
      await page.click('#pause');
      const file = path.join(outDir, `${name}.png`);
      await page.screenshot({path: file});
      console.log(file);
      await page.close();
    }
  } finally {
    await browser.close();
  }
})();
