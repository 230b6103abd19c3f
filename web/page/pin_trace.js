// The pin trace of the run so far as a download: the bytes orvane-sim --vcd
// writes for the same seed, dose rate and time. The page keeps the trace
// from power-on; past its bound it is cut, and the button says where.
'use strict';

function downloadPinTrace() {
  download(new Blob([window.orvaneDevice.trace()], {type: 'text/plain'}), 'orvane-pins.vcd');
}

function showPinTraceCut() {
  const device = window.orvaneDevice;
  const button = document.getElementById('download-trace');
  const cut = device ? device.traceCutMs() : -1;
  const label = cut < 0 ? 'Download the pin trace (VCD)' : `Download the pin trace (VCD, cut at ${clock(cut)} for its size)`;
  if (button.textContent !== label) button.textContent = label;
}

document.getElementById('download-trace').addEventListener('click', downloadPinTrace);
setInterval(showPinTraceCut, 1000);
