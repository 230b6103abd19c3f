// Scenarios on the page: an events file picked or pasted, or given in the
// link (#events=...), run as orvane-sim --events runs it (the same reader,
// schedule and expect checker, in the wasm), its expect lines' failures
// listed as orvane-sim prints them, and a link that gives the same run
// elsewhere: the events text, the seed and the dose rate.
'use strict';

const Scenario = (() => {
  // A link carries at most this many bytes of events text (before it is
  // encoded): links much longer than that are cut by mail and chat tools.
  const LINK_LIMIT = 65536;
  // A picked or pasted file is held whole in the page's memory.
  const FILE_LIMIT = 16 * 1024 * 1024;
  const DEFAULT_NAME = 'scenario.events';
  const byId = (id) => document.getElementById(id);

  // The scenario runs at the next power-on: its name and bytes, or none.
  let active = null;
  // What the text box holds when it came from a picked file: its bytes are
  // run as they are while the box is not edited.
  let picked = null;
  let shownFailures = -1;
  // The link's seed and rate, given to the page's controls at the start.
  let linkRate = null;

  function say(text) { byId('scenario-message').textContent = text; }

  function sizeText(bytes) { return `${bytes.length} bytes`; }

  function setActive(name, bytes) {
    if (bytes.length > FILE_LIMIT) {
      say(`the events file is ${sizeText(bytes)}: the page holds at most ${FILE_LIMIT}`);
      return false;
    }
    active = {name, bytes};
    return true;
  }

  // The link's fields: #events=TEXT&seed=N&rate=R&name=NAME, each value
  // encoded as encodeURIComponent encodes it.
  function linkFields() {
    const fields = {};
    const hash = location.hash.slice(1);
    if (!hash) return fields;
    for (const part of hash.split('&')) {
      const eq = part.indexOf('=');
      if (eq < 0) continue;
      try {
        fields[part.slice(0, eq)] = decodeURIComponent(part.slice(eq + 1));
      } catch (e) {
        fields.error = `the link's ${part.slice(0, eq)} is not URL-encoded text (encodeURIComponent)`;
      }
    }
    return fields;
  }

  // A link with a field it cannot take is refused whole, in one line: the
  // page runs as it would without it.
  function fromLink() {
    const fields = linkFields();
    if (fields.error) { say(fields.error); return; }
    let r = null;
    if (fields.rate !== undefined) {
      r = Number(fields.rate);
      if (fields.rate === '' || !(r >= 0 && r <= 100000)) {
        say(`the link's rate ${JSON.stringify(fields.rate)} is not a dose rate of 0 to 100000 uSv/h`);
        return;
      }
    }
    let bytes = null;
    if (fields.events !== undefined) {
      bytes = new TextEncoder().encode(fields.events);
      byId('events-text').value = fields.events;
      if (bytes.length > LINK_LIMIT) {
        say(`the link's scenario is ${sizeText(bytes)}, more than a link carries (${LINK_LIMIT}): not run; ` +
            'pick it as a file instead');
        return;
      }
    }
    if (fields.seed !== undefined) byId('seed').value = fields.seed;
    if (r !== null) linkRate = r;
    if (bytes) setActive(fields.name || DEFAULT_NAME, bytes);
  }

  // The page's power-on: with the scenario if there is one. Returns the
  // one-line reason when it is refused.
  function start(device, seed, rate) {
    shownFailures = -1;
    if (!active) {
      byId('expect').hidden = true;
      return device.start(seed, rate);
    }
    const refused = device.startScenario(seed, rate, active.name, active.bytes);
    byId('expect').hidden = false;
    say(refused ? refused : `running ${active.name}`);
    byId('scenario-message').classList.toggle('refused', refused !== '');
    return refused;
  }

  function linkOf(seed, rate) {
    const base = location.href.split('#')[0];
    let hash = `events=${encodeURIComponent(new TextDecoder().decode(active.bytes))}` +
               `&seed=${encodeURIComponent(seed)}&rate=${encodeURIComponent(rate)}`;
    if (active.name !== DEFAULT_NAME) hash += `&name=${encodeURIComponent(active.name)}`;
    return `${base}#${hash}`;
  }

  function copyLink() {
    if (!active) { say('no scenario to link to: pick or paste an events file and run it first'); return; }
    if (active.bytes.length > LINK_LIMIT) {
      say(`this scenario is ${sizeText(active.bytes)}, more than a link carries (${LINK_LIMIT}): give the file instead`);
      return;
    }
    // The seed and dose rate the run was started with are the page's now
    // (a change of either powers on anew or changes the run as it goes).
    const link = linkOf(byId('seed').value, rate);
    history.replaceState(null, '', link);
    const box = byId('scenario-link');
    box.hidden = false;
    box.value = link;
    box.select();
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject(new Error());
    copied.then(() => say('the link is copied: it opens this run, with its seed and dose rate'),
                () => say('the link is in the box below and the address bar: copy it from there'));
  }

  function runText() {
    const text = byId('events-text').value;
    const bytes = picked && picked.text === text ? picked.bytes : new TextEncoder().encode(text);
    const name = picked && picked.text === text ? picked.name : DEFAULT_NAME;
    if (setActive(name, bytes)) restart();
  }

  function pickFile(file) {
    if (file.size > FILE_LIMIT) { say(`${file.name} is ${file.size} bytes: the page holds at most ${FILE_LIMIT}`); return; }
    file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      picked = {name: file.name, bytes, text: new TextDecoder().decode(bytes)};
      byId('events-text').value = picked.text;
      if (setActive(file.name, bytes)) restart();
    }, () => say(`cannot read ${file.name}`));
  }

  function clear() {
    active = null;
    picked = null;
    byId('events-text').value = '';
    byId('events-file').value = '';
    say('');
    history.replaceState(null, '', location.href.split('#')[0]);
    restart();
  }

  // The failures as they are decided, each orvane-sim's line.
  function showExpectations() {
    const device = window.orvaneDevice;
    if (device && active) {
      const counts = device.expectCounts();
      byId('expect-summary').textContent = counts.expectations === 0 ? 'no expect lines' :
        `${counts.expectations} expect line${counts.expectations === 1 ? '' : 's'}, ` +
        `${counts.failed} failed so far`;
      if (counts.failed !== shownFailures) {
        shownFailures = counts.failed;
        const list = byId('expect-failures');
        list.replaceChildren(...device.expectFailures().map((line) => {
          const item = document.createElement('li');
          item.textContent = line;
          return item;
        }));
      }
    }
    requestAnimationFrame(showExpectations);
  }

  function setUp() {
    byId('events-file').addEventListener('change', (e) => { if (e.target.files[0]) pickFile(e.target.files[0]); });
    byId('run-events').addEventListener('click', runText);
    byId('copy-link').addEventListener('click', copyLink);
    byId('clear-events').addEventListener('click', clear);
    fromLink();
    requestAnimationFrame(showExpectations);
  }

  return {setUp, start, initialRate: (rate) => (linkRate !== null ? linkRate : rate)};
})();
