// The run's wait for more device time: the wasm stack is put aside
// (Asyncify) and the page's call returns; Module.orvaneResume, called by
// orvane.advance, takes it up again where it stopped.
mergeInto(LibraryManager.library, {
  orvane_web_wait__deps: ['$Asyncify'],
  orvane_web_wait: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.orvaneResume = wakeUp;
    });
  },
});
