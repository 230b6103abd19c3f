// The device for the page and the tests: Module.orvane, over the C API.
Module.orvane = {
  // Powers on with random pulses at `doseRate` uSv/h from `seed`; returns
  // the one-line reason when the inputs are refused.
  start: function(seed, doseRate) {
    // A run still waiting is given up: its saved stack is freed with it.
    if (Module.orvaneResume && Asyncify.currData) {
      _free(Asyncify.currData);
      Asyncify.currData = null;
    }
    Module.orvaneResume = null;
    Module._orvane_grant_until(0);
    Module._orvane_start(seed, doseRate);
    return Module._orvane_ended() ? UTF8ToString(Module._orvane_error()) : '';
  },
  // The same with an events file's text (a string, or its bytes as a
  // Uint8Array), as orvane-sim --events runs it; `name` is what the page
  // calls it (messages name it so). Returns
  // orvane-sim's one-line message for a bad line, with nothing run.
  startScenario: function(seed, doseRate, name, text) {
    if (Module.orvaneResume && Asyncify.currData) {
      _free(Asyncify.currData);
      Asyncify.currData = null;
    }
    Module.orvaneResume = null;
    Module._orvane_grant_until(0);
    var encoder = new TextEncoder();
    var nameBytes = encoder.encode(name + '\0');
    var textBytes = text instanceof Uint8Array ? text : encoder.encode(text);
    var namePtr = _malloc(nameBytes.length), textPtr = _malloc(textBytes.length + 1);
    HEAPU8.set(nameBytes, namePtr);
    HEAPU8.set(textBytes, textPtr);
    try {
      Module._orvane_start_scenario(seed, doseRate, namePtr, textPtr, textBytes.length);
    } finally {
      _free(namePtr);
      _free(textPtr);
    }
    return Module._orvane_ended() ? UTF8ToString(Module._orvane_error()) : '';
  },
  // The expect lines' failures so far, each the line orvane-sim prints
  // (without "orvane-sim: "), and how many lines there are and have failed.
  expectFailures: function() {
    var text = UTF8ToString(Module._orvane_expect_failures(), Module._orvane_expect_failures_size());
    return text ? text.replace(/\n$/, '').split('\n') : [];
  },
  expectCounts: function() {
    return {expectations: Module._orvane_expect_count(), failed: Module._orvane_expect_failed()};
  },
  // Runs the device on to `ms` device milliseconds since power-on, or by
  // `ms` from now.
  runTo: function(ms) {
    Module._orvane_grant_until(ms);
    var resume = Module.orvaneResume;
    Module.orvaneResume = null;
    if (resume) resume();
  },
  advance: function(ms) { Module.orvane.runTo(Module._orvane_now_ms() + ms); },
  nowMs: function() { return Module._orvane_now_ms(); },
  ended: function() { return Module._orvane_ended() !== 0; },
  error: function() { return UTF8ToString(Module._orvane_error()); },
  key: function(key, down) { Module._orvane_key(key, down ? 1 : 0); },
  powerSwitch: function(on) { Module._orvane_power_switch(on ? 1 : 0); },
  wakeUp: function() { Module._orvane_wake_up(); },
  setDoseRate: function(rate) { Module._orvane_set_dose_rate(rate); },
  // The dose rate given now (uSv/h): the page's, or an events file's since.
  doseRate: function() { return Module._orvane_dose_rate(); },
  // The window's 1-2-5 ladder of dose rates (uSv/h), lowest first.
  doseRateLadder: function() {
    const rungs = [];
    for (let i = 0; i < Module._orvane_ladder_rungs(); i++) rungs.push(Module._orvane_ladder_rung(i));
    return rungs;
  },
  width: function() { return Module._orvane_screen_width(); },
  height: function() { return Module._orvane_screen_height(); },
  // The screen as RGB565 values (a copy).
  screen: function() {
    var n = Module._orvane_screen_width() * Module._orvane_screen_height();
    return new Uint16Array(HEAPU8.buffer, Module._orvane_screen(), n).slice();
  },
  log: function() { return UTF8ToString(Module._orvane_log(), Module._orvane_log_size()); },
  // The level port pin `name` (e.g. 'PB5') reads now, 0 or 1.
  pin: function(name) { return Module._orvane_pin(name.charCodeAt(1), Number(name.slice(2))); },
  beeper: function() { return Module._orvane_beeper() !== 0; },
  state: function() {
    return {muted: Module._orvane_muted() !== 0, screenOn: Module._orvane_screen_on() !== 0,
            standby: Module._orvane_standby() !== 0, cycles: Module._orvane_cycles()};
  },
};
