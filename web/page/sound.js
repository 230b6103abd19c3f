// The page's sound: the beeper's samples as the device makes them (its
// beeps and the detector's clicks, the simulator's own sound), played
// through WebAudio at the device's own pace, with a mute of the page's own.
//
// In step with device time: each frame's samples are scheduled on the audio
// clock at the time their device time gives, from one anchor taken when the
// sound starts, so they play back to back however the frames fall. Should
// the two clocks part by more than the lead allows (a stalled tab, a clock's
// drift over a long run), the anchor is taken again: a short gap or
// overlap, never a growing lag. As in the simulator's window, there is sound
// at 1x only: faster or slower it would not be the device's sound; paused,
// stepping or at another speed the device makes no samples at all.
'use strict';

// Samples are scheduled this far ahead of the audio clock (seconds): more
// than a frame, so that a late frame still finds its place.
const SOUND_LEAD_S = 0.1;
// A block due sooner than this, or later than this, takes a new anchor.
const SOUND_SOONEST_S = 0.01;
const SOUND_LATEST_S = 0.5;

class PageSound {
  constructor() {
    this.context = null;
    this.output = null;  // the page's mute: every block goes through it
    this.muted = false;
    this.listening = false;
    this.anchor = null;  // audio time = anchor + device seconds
    this.anchorsTaken = 0;
  }

  // From a user gesture, as browsers allow sound only then: the audio
  // context is made, or resumed, here.
  unlock() {
    if (this.context) {
      if (this.context.state === 'suspended') this.context.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    this.context = new Context();
    this.output = this.context.createGain();
    this.output.connect(this.context.destination);
    this.setMuted(this.muted);
  }

  setMuted(muted) {
    this.muted = muted;
    if (this.output) this.output.gain.value = muted ? 0 : 1;
  }

  // After each frame's run. `realTime`: the device runs at 1x, not paused.
  frame(device, realTime) {
    const live = realTime && this.context !== null && this.context.state === 'running';
    // Every frame, since a power-on anew starts a device that does not listen.
    device.listen(live);
    if (live !== this.listening) {
      this.listening = live;
      this.anchor = null;
    }
    if (!live) return;
    const {first, samples} = device.takeSound();
    if (samples.length === 0) return;
    const deviceS = first / device.SOUND_RATE;
    const now = this.context.currentTime;
    let when = this.anchor === null ? -Infinity : this.anchor + deviceS;
    if (when < now + SOUND_SOONEST_S || when > now + SOUND_LATEST_S) {
      this.anchor = now + SOUND_LEAD_S - deviceS;
      this.anchorsTaken++;
      when = now + SOUND_LEAD_S;
    }
    const buffer = this.context.createBuffer(1, samples.length, device.SOUND_RATE);
    buffer.copyToChannel(samples, 0);
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.output);
    source.start(when);
  }

  // For the status line: why nothing is heard at `speed`, or '' (paused
  // says itself).
  status(speed) {
    if (this.muted) return 'page sound muted';
    if (!this.context || this.context.state !== 'running') return 'sound after a click or a key';
    if (speed !== 1) return 'sound at 1x only';
    return '';
  }

  // The mute control, and the first gesture that allows sound.
  setUp() {
    const mute = document.getElementById('sound-muted');
    this.setMuted(mute.checked);
    mute.addEventListener('change', () => this.setMuted(mute.checked));
    for (const event of ['pointerdown', 'keydown']) {
      window.addEventListener(event, () => this.unlock(), {capture: true});
    }
  }
}

window.orvaneSound = new PageSound();
