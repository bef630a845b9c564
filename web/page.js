// Tessavo Toy in a web page: starts the game's WebAssembly module (tessavo.js, loaded just
// before this file, and tessavo.wasm) and runs it on the canvas.
//
// Live play (no parameters): one game frame per 1/60 s of the page's clock, steered by the
// pointer over the canvas: position steers, the left button launches, the right pauses, the
// middle starts a new game. The clock stops while the tab is hidden. With &trace the latest
// trace lines show below the canvas (all kept in window.tessavo.lines).
//
// Deterministic runs, as `tessavo play --headless` makes them (same frames, same trace):
//   ?autopilot&frames=N      the built-in player for N frames
//   ?script=FILE[&frames=N]  mouse input by frame from FILE (fetched beside the page)
//   &trace                   the trace's JSON lines, one per frame, into <pre id="trace">
//   &fast                    as many frames per animation frame as fit (else 60 a second)
// When the run is over, window.tessavo.state is "done" and window.tessavo.pixels() gives the
// final frame as R,G,B,A bytes.
'use strict';
(function () {
  const SIDE = 512;
  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const tracebox = document.getElementById('trace');
  const params = new URLSearchParams(location.search);
  const status = {
    state: 'loading', error: '', frames: 0, firstframe: null,
    pixels: () => null,
  };
  window.tessavo = status;

  function fail(text) {
    if (status.state === 'error') return;
    status.state = 'error';
    status.error = text;
    message.textContent = text;
    message.hidden = false;
    canvas.hidden = true;
    document.body.dataset.state = 'error';
  }

  // Whole device pixels per game pixel, as many as fit the window (at least one).
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min(window.innerWidth, window.innerHeight) * dpr / SIDE));
    canvas.style.width = canvas.style.height = (SIDE * k / dpr) + 'px';
  }
  fit();
  window.addEventListener('resize', fit);

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('Tessavo Toy needs WebAssembly, which this browser does not offer or has turned off.');
    return;
  }
  // tessavo.js (loaded by the page just before this file) defines createTessavo.
  if (typeof createTessavo !== 'function') {
    fail('Tessavo Toy could not start: tessavo.js could not be loaded from the server.');
    return;
  }
  let aborted = false;
  createTessavo({
    onAbort: (why) => {
      aborted = true;
      fail('Tessavo Toy could not start: the game module tessavo.wasm could not be loaded (' + why + ').');
    },
    print: () => {},
    printErr: () => {},
  }).then(run, (why) => {
    if (!aborted) fail('Tessavo Toy could not start: the game module tessavo.wasm could not be loaded (' + why + ').');
  });

  function run(M) {
    const ctx = canvas.getContext('2d', { alpha: false });
    const text = (ptr) => M.UTF8ToString(ptr);
    let image = null;

    // Puts the rows of the module's frame that changed on the canvas.
    function show() {
      if (M._web_takeframe() === 0 && status.firstframe !== null) return;
      const buffer = M.HEAPU8.buffer;
      if (!image || image.data.buffer !== buffer) {
        image = new ImageData(new Uint8ClampedArray(buffer, M._web_rgba(), SIDE * SIDE * 4), SIDE, SIDE);
      }
      const y0 = M._web_dirtybegin(), y1 = M._web_dirtyend();
      if (status.firstframe === null) {
        ctx.putImageData(image, 0, 0);
        status.firstframe = performance.now();
        document.body.dataset.firstframe = String(status.firstframe);
      } else {
        ctx.putImageData(image, 0, 0, 0, y0, SIDE, y1 - y0);
      }
    }
    status.pixels = () => {
      M._web_takeframe();
      return new Uint8Array(M.HEAPU8.buffer, M._web_rgba(), SIDE * SIDE * 4).slice();
    };

    // name \0 script into the module's text buffer.
    function start(deterministic, autopilot, frames, name, script) {
      const bytes = new TextEncoder().encode(name + '\0' + (script || ''));
      const ptr = M._web_textbuffer(bytes.length);
      M.HEAPU8.set(bytes, ptr);
      if (M._web_start(deterministic ? 1 : 0, autopilot ? 1 : 0, frames, script !== null ? 1 : 0) !== 0) {
        fail('Tessavo Toy could not start: ' + text(M._web_error()));
        return false;
      }
      return true;
    }

    const deterministic = params.has('autopilot') || params.has('script') || params.has('frames');
    if (deterministic) {
      let frames = -1;
      if (params.has('frames')) {
        const f = params.get('frames');
        if (!/^[0-9]+$/.test(f) || Number(f) > Number.MAX_SAFE_INTEGER) {
          fail('frames must be a whole number of frames (0 or more), not "' + f + '".');
          return;
        }
        frames = Number(f);
      }
      if (!params.has('script') && frames < 0) {
        fail('A run with the built-in player needs frames=N (it would never end).');
        return;
      }
      const name = params.get('script');
      const go = (script) => {
        if (start(true, params.has('autopilot'), frames, name || '', script)) deterministicrun();
      };
      if (name === null) {
        go(null);
      } else {
        fetch(name).then((r) => {
          if (!r.ok) throw new Error('HTTP ' + r.status + ' ' + r.statusText);
          return r.text();
        }).then(go, (why) => fail('Tessavo Toy could not load the script "' + name + '": ' + why.message));
      }
    } else if (start(false, false, -1, '', null)) {
      liverun();
    }

    function deterministicrun() {
      const tracing = params.has('trace');
      const fast = params.has('fast');
      const lines = [];
      status.state = 'running';
      let begin = null, done = 0;
      function tick(now) {
        if (begin === null) begin = now;
        // 60 frames a second, or as many as fit in about 10 ms of this animation frame.
        const until = fast ? performance.now() + 10 : 0;
        const due = fast ? Infinity : Math.floor((now - begin) * 60 / 1000) + 1;
        let r = 1;
        while (done < due && (r = M._web_step()) === 1) {
          ++done;
          if (tracing) lines.push(text(M._web_trace()));
          if (fast && performance.now() > until) break;
        }
        status.frames = done;
        show();
        if (r === -1) {
          fail('The run stopped at frame ' + (done + 1) + ': ' + text(M._web_error()));
          return;
        }
        if (r === 0) {
          if (tracing) {
            tracebox.textContent = lines.length ? lines.join('\n') + '\n' : '';
            tracebox.hidden = false;
          }
          status.state = 'done';
          document.body.dataset.state = 'done';
          return;
        }
        requestAnimationFrame(tick);
      }
      tick(performance.now());  // the first frame at once, the rest with the display
    }

    function liverun() {
      let x = 0, y = 0, held = 0, latched = 0;
      // The cursor in game pixels; buttons as the module takes them (1 left, 2 right, 4
      // middle: the pointer events' own bits). A button pressed and released between two
      // frames still counts as held in the next one, as in the desktop window.
      function pointer(e) {
        const r = canvas.getBoundingClientRect();
        x = Math.floor((e.clientX - r.left) * SIDE / r.width);
        y = Math.floor((e.clientY - r.top) * SIDE / r.height);
        held = e.buttons & 7;
        latched |= held;
      }
      canvas.addEventListener('pointermove', pointer);
      canvas.addEventListener('pointerdown', (e) => {
        pointer(e);
        canvas.setPointerCapture(e.pointerId);
        e.preventDefault();  // no middle-button scrolling, no text selection
      });
      canvas.addEventListener('pointerup', pointer);
      canvas.addEventListener('mousedown', (e) => e.preventDefault());
      canvas.addEventListener('contextmenu', (e) => e.preventDefault());
      canvas.addEventListener('auxclick', (e) => e.preventDefault());

      // The game's clock: the page's, less the time the tab spent hidden.
      let hiddenat = document.hidden ? performance.now() : null, hiddenfor = 0;
      document.addEventListener('visibilitychange', () => {
        if (document.hidden) hiddenat = performance.now();
        else if (hiddenat !== null) { hiddenfor += performance.now() - hiddenat; hiddenat = null; }
      });
      // With &trace the trace lines are kept (window.tessavo.lines) and the latest shown.
      const tracing = params.has('trace');
      const lines = [];
      status.lines = lines;
      tracebox.hidden = !tracing;
      const origin = performance.now();
      let done = 0;
      status.state = 'running';
      function tick() {
        requestAnimationFrame(tick);
        if (document.hidden) return;
        const ms = performance.now() - origin - hiddenfor;
        let due = Math.floor(ms * 60 / 1000) + 1;
        if (due - done > 4) done = due - 1;  // far behind (a stall): go on from now
        while (done < due) {
          ++done;
          if (M._web_live(Math.floor(done * 1000 / 60), x, y, held | latched) !== 0) {
            fail('The game stopped: ' + text(M._web_error()));
            return;
          }
          latched = 0;
          if (tracing) {
            lines.push(text(M._web_trace()));
            if (lines.length > 100000) lines.splice(0, 50000);
          }
        }
        if (tracing && lines.length) tracebox.textContent = lines.slice(-20).join('\n') + '\n';
        status.frames = done;
        show();
      }
      tick();  // the first frame at once, the rest with the display
    }
  }
})();
