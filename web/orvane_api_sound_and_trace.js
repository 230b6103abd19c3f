// The device's sound and pin trace for the page and the tests, on
// Module.orvane (orvane_api.js), over sound_and_trace.cpp's C API.
Module.orvane.SOUND_RATE = 44100;
// Makes the beeper's samples from now on (true), or no more (false).
Module.orvane.listen = function(on) { Module._orvane_listen(on ? 1 : 0); };
// The samples made since the last take: {first, samples}, `first` the
// number of samples[0] since time 0 (sample k spans device time k/44100 s
// to (k+1)/44100 s), `samples` a Float32Array, half of full scale while
// the beeper pin is high.
Module.orvane.takeSound = function() {
  var n = Module._orvane_sound_count();
  var samples = new Float32Array(HEAPU8.buffer, Module._orvane_sound_samples(), n).slice();
  var first = Module._orvane_sound_first();
  Module._orvane_sound_taken();
  return {first: first, samples: samples};
};
// The pin trace of the run so far, finished at the time reached: the bytes
// orvane-sim --vcd writes for a run that ends there (a Uint8Array).
Module.orvane.trace = function() {
  var at = Module._orvane_trace();
  var bytes = new Uint8Array(HEAPU8.buffer, at, Module._orvane_trace_size()).slice();
  Module._orvane_trace_release();
  return bytes;
};
// Where the trace was cut for its size (device milliseconds), or -1.
Module.orvane.traceCutMs = function() { return Module._orvane_trace_cut_ms(); };
// This run's record of the trace is cut once it passes `bytes` (at most
// the 32 MiB it has unless set).
Module.orvane.setTraceMostBytes = function(bytes) { Module._orvane_set_trace_most_bytes(bytes); };
