// Debian's chromium, headless, through npm's puppeteer-core: the meter's
// page opened at a desktop size, each console error, page error and failed
// request kept for the tests to check.
'use strict';

const path = require('node:path');

function launchChromium(nodeModules) {
  const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
  return puppeteer.launch({executablePath: '/usr/bin/chromium', args: ['--no-sandbox']});
}

// Opens `url` in `browser`, once the page has set up its controls; what goes
// wrong on it is pushed to `problems`.
async function openMeterPage(browser, url, problems) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 900});
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()}`));
  await page.goto(url);
  await page.waitForFunction('window.orvanePageReady === true', {timeout: 20000});
  return page;
}

module.exports = {launchChromium, openMeterPage};
