// Prints the speed of the wasm build in node beside orvane-sim's, in device
// seconds per wall second, for the same runs (background and 50 uSv/h), both
// drawing the display all along (orvane-sim does with --screenshot).
//
// usage: node tools/web/web_speed.js [ORVANE_JS [ORVANE_SIM [DEVICE_SECONDS]]]
// (defaults: build/web-build/web/orvane.js, build/host/sim/orvane-sim, 3600)
'use strict';
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const [orvaneJs = path.join(root, 'build/web-build/web/orvane.js'),
       orvaneSim = path.join(root, 'build/host/sim/orvane-sim'), seconds = '3600'] = process.argv.slice(2);
const deviceSeconds = Number(seconds);
if (!(deviceSeconds > 0)) {
  console.error(`web_speed.js: the device seconds must be a number above 0, not '${seconds}'`);
  process.exit(2);
}

function nativeSpeed(rate) {
  const start = process.hrtime.bigint();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'web-speed-'));
  execFileSync(orvaneSim, ['--seed', '1', '--dose-rate', String(rate), '--for', `${deviceSeconds}s`, '--log', '/dev/null',
                           '--screenshot', path.join(dir, 'end.png')]);
  const speed = deviceSeconds / (Number(process.hrtime.bigint() - start) / 1e9);
  fs.rmSync(dir, {recursive: true});
  return speed;
}

function wasmSpeed(module, rate) {
  const start = process.hrtime.bigint();
  module.orvane.start(1, rate);
  module.orvane.runTo(deviceSeconds * 1000);
  return deviceSeconds / (Number(process.hrtime.bigint() - start) / 1e9);
}

require(path.resolve(orvaneJs))().then((module) => {
  console.log(`${deviceSeconds} device seconds, seed 1, device seconds per wall second:`);
  for (const rate of [0.12, 50]) {
    const wasm = wasmSpeed(module, rate), native = nativeSpeed(rate);
    console.log(`  ${String(rate).padStart(5)} uSv/h: wasm in node ${wasm.toFixed(0)}, native ${native.toFixed(0)}, ` +
                `native/wasm ${(native / wasm).toFixed(2)}`);
  }
});
