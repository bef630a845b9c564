// The npm package's test cases, run by node --test (node.test.mjs) and in headless Chromium
// (chromium.mjs): the same cases in both. register(test, assert, t, vectors) declares them
// with a test(name, fn) function, an assert object with ok, equal, deepEqual and throws
// (node:assert's meaning), the imported package and tests/js/vectors.json, the native
// libraries' results (tests/js/vectors_test.cpp computes them the same way).

// The generator and digests of vectors_test.cpp.
function rng(seed) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x;
  };
}
function fnv(bytes, h = 2166136261) {
  for (let i = 0; i < bytes.length; ++i) h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
  return h >>> 0;
}
const hex32 = (v) => v.toString(16).padStart(8, '0');
function floatDigest(floats) {
  const bits = new Uint32Array(floats.buffer.slice(floats.byteOffset, floats.byteOffset + floats.byteLength));
  for (let i = 0; i < floats.length; ++i) if (Number.isNaN(floats[i])) bits[i] = 0x7FC00000;
  return fnv(new Uint8Array(bits.buffer));
}
function filledBytes(w, h, seed) {
  const r = rng(seed), b = new Uint8Array(w * h * 4);
  for (let i = 0; i < b.length; ++i) b[i] = r() >>> 24;
  return b;
}
function colours(model, components, count, seed) {
  const r = rng(seed), v = new Float32Array(count * components);
  for (let i = 0; i < v.length; ++i) {
    const scale = model === 'lab' ? (i % components === 0 ? 100 : 128) : 1;
    v[i] = (r() / 4294967296 * 1.4 - 0.2) * scale;
  }
  return v;
}
function hexBytes(text) {
  const b = new Uint8Array(text.length / 2);
  for (let i = 0; i < b.length; ++i) b[i] = parseInt(text.slice(2 * i, 2 * i + 2), 16);
  return b;
}

export function register(test, assert, t, vectors) {
  const image = (w, h, seed) => t.Image.from(filledBytes(w, h, seed), w, h);
  // The font cases run where the build carries fonts (tessavo); tessavo/core must refuse them.
  const fontTest = t.fonts ? test : () => {};
  if (!t.fonts) {
    test('tessavo/core has no fonts, and Font says where they are', () => {
      assert.deepEqual(t.textOptions, []);
      for (const call of [() => t.Font.builtin(), () => t.Font.load(new Uint8Array(4)), () => t.Font.import(new Uint8Array(4))])
        assert.throws(call, (e) => e instanceof TypeError && /^Font: tessavo\/core carries no fonts; import Font from 'tessavo'/.test(e.message));
    });
  }

  test('every blend member composites with the native bits', () => {
    const { dst: [dw, dh, dseed], src: [sw, sh, sseed], cases } = vectors.composite;
    assert.equal(cases.length, t.blendModes.length * 4);
    const src = image(sw, sh, sseed);
    const wrong = [];
    for (const [mode, opacity, flags, x, y, digest] of cases) {
      const dst = image(dw, dh, dseed);
      assert.equal(t.composite(dst, src, mode, { opacity, flags, x, y }), dst);
      if (hex32(fnv(dst.data)) !== digest) wrong.push(`${mode} opacity ${opacity} flags ${flags} at ${x},${y}`);
      dst.free();
    }
    src.free();
    assert.deepEqual(wrong, []);
  });

  test('an image composited onto itself reads itself as it was', () => {
    const { dst: [w, h] } = vectors.composite;
    const wrong = [];
    t.blendModes.forEach((mode, i) => {
      const img = image(w, h, 33);
      t.composite(img, img, mode, { x: 3, y: 2 });
      if (hex32(fnv(img.data)) !== vectors.composite.self[i]) wrong.push(mode);
      img.free();
    });
    assert.deepEqual(wrong, []);
  });

  test('the layer model composites every mode under every operator, straight and premultiplied, with the native bits', () => {
    const { dst: [dw, dh, dseed], src: [sw, sh, sseed] } = vectors.composite;
    const src = image(sw, sh, sseed);
    const wrong = [];
    const forms = new Set();
    for (const [mode, op, premultiplied, opacity, x, y, digest] of vectors.layers) {
      const dst = image(dw, dh, dseed);
      assert.equal(t.composite(dst, src, mode, { op, premultiplied, opacity, x, y }), dst);
      if (hex32(fnv(dst.data)) !== digest) wrong.push(`${mode} ${op}${premultiplied ? ' premultiplied' : ''} opacity ${opacity} at ${x},${y}`);
      forms.add(premultiplied);
      dst.free();
    }
    src.free();
    assert.deepEqual(wrong, []);
    assert.equal(forms.size, 2);
  });

  test('layers: op and premultiplied imply the layer model; compositePixel agrees with composite', () => {
    const r = rng(21);
    const cases = [['multiply', undefined, false], ['soft-light', 'source-atop', false], ['hue', 'xor', true],
      ['colour dodge', 'lighter', false], ['blendlabmix', 'destination-over', true], ['normal', 'copy', true]];
    for (const [mode, op, premultiplied] of cases) {
      for (let i = 0; i < 20; ++i) {
        const s = r(), d = r();
        const px = (v) => new Uint8Array([(v >>> 16) & 255, (v >>> 8) & 255, v & 255, v >>> 24]);
        const dst = t.Image.from(px(d), 1, 1), src = t.Image.from(px(s), 1, 1);
        t.composite(dst, src, mode, { layers: true, op, premultiplied, opacity: 200 });
        const [R, G, B, A] = dst.data;
        assert.equal(t.compositePixel(s, d, mode, { layers: true, op, premultiplied, opacity: 200 }),
          ((A << 24) | (R << 16) | (G << 8) | B) >>> 0, `${mode} ${op}`);
        dst.free(); src.free();
      }
    }
    // "multiply" is the W3C multiply with layers and the catalogue member without; they part
    // on semi-transparent pixels.
    const a = image(8, 8, 4), b = image(8, 8, 4), c = image(8, 8, 4), src = image(8, 8, 5);
    t.composite(a, src, 'multiply', { layers: true });
    t.composite(b, src, 'multiply', { op: 'source-over' });
    t.composite(c, src, 'multiply');
    assert.deepEqual(a.data, b.data);
    assert.ok(a.data.some((v, i) => v !== c.data[i]), 'the W3C multiply and the catalogue member agree');
  });

  test('mode names: the prefix is optional and letter case is free; flags as letters or numbers', () => {
    const a = image(8, 8, 1), b = image(8, 8, 1), src = image(8, 8, 2);
    t.composite(a, src, 'blendHardLight', { flags: 'rgb' });
    t.composite(b, src, 'hardlight', { flags: 7 });
    assert.deepEqual(a.data, b.data);
    assert.equal(t.blendModes[0], 'normal');
    assert.equal(new Set(t.blendModes).size, 144);
  });

  test('compositePixel gives the pixel composite gives', () => {
    const r = rng(9);
    for (const mode of ['normal', 'multiply', 'hslhue', 'labmix', 'xor']) {
      for (let i = 0; i < 20; ++i) {
        const s = r(), d = r();
        const dst = t.Image.from(new Uint8Array([(d >>> 16) & 255, (d >>> 8) & 255, d & 255, d >>> 24]), 1, 1);
        const src = t.Image.from(new Uint8Array([(s >>> 16) & 255, (s >>> 8) & 255, s & 255, s >>> 24]), 1, 1);
        t.composite(dst, src, mode, { opacity: 200 });
        const [R, G, B, A] = dst.data;
        assert.equal(t.compositePixel(s, d, mode, { opacity: 200 }), ((A << 24) | (R << 16) | (G << 8) | B) >>> 0);
        dst.free(); src.free();
      }
    }
  });

  test('every pair of colour models converts with the native bits', () => {
    const { count, cases } = vectors.convert;
    assert.equal(cases.length, t.models.length ** 2);
    const wrong = [];
    for (const [from, to, digest] of cases) {
      const input = colours(from, t.components(from), count, 1000 + t.models.indexOf(from));
      const out = t.convert(input, from, to);
      assert.equal(out.length, count * t.components(to));
      if (hex32(floatDigest(out)) !== digest) wrong.push(`${from} -> ${to}`);
    }
    assert.deepEqual(wrong, []);
  });

  test('model names are read as the library reads them: any letter case', () => {
    const input = colours('rgb', 3, 50, 8);
    assert.deepEqual(t.convert(input, 'RGB', 'Lab'), t.convert(input, 'rgb', 'lab'));
    assert.equal(t.components('CMYK'), 4);
  });

  test('convert: in place, into a given array, and across batches', () => {
    const input = colours('rgb', 3, 70000, 5);  // more than one batch of 65,536
    const whole = t.convert(input, 'rgb', 'hsv');
    const parts = new Float32Array(whole.length);
    t.convert(input.subarray(0, 3 * 12345), 'rgb', 'hsv', parts.subarray(0, 3 * 12345));
    t.convert(input.subarray(3 * 12345), 'rgb', 'hsv', parts.subarray(3 * 12345));
    assert.deepEqual(parts, whole);
    const same = input.slice();
    assert.equal(t.convert(same, 'rgb', 'hsv', same), same);
    assert.deepEqual(same, whole);
    assert.equal(t.convert(new Float32Array(0), 'rgb', 'cmyk').length, 0);
  });

  test('the 8-bit colour helpers give the native bits', () => {
    const h = vectors.convert.helpers;
    const input = colours('rgb', 3, vectors.convert.count, 1000);
    const pixels = [], ints = [], bytes = [];
    for (let i = 0; i < vectors.convert.count; ++i) {
      const c = input.subarray(3 * i, 3 * i + 3);
      const p = t.colorToPixel(c);
      for (let k = 0; k < 4; ++k) pixels.push((p >>> (8 * k)) & 255);
      for (const v of t.colorToInts(c)) for (let k = 0; k < 4; ++k) ints.push((v >>> (8 * k)) & 255);
      bytes.push(...t.colorToBytes(c));
    }
    assert.equal(hex32(fnv(pixels)), h.toPixel);
    assert.equal(hex32(fnv(ints)), h.toInts);
    assert.equal(hex32(fnv(bytes)), h.toBytes);
    const fromInts = [], fromPixel = [];
    for (let i = 0; i < 256; ++i) {
      fromInts.push(...t.colorFromInts(i, 255 - i, i * 7 - 300));
      fromPixel.push(...t.colorFromPixel(((0x01000000 * i) + 0x00010203 * (i ^ 0x5A)) >>> 0));
    }
    assert.equal(hex32(floatDigest(new Float32Array(fromInts))), h.fromInts);
    assert.equal(hex32(floatDigest(new Float32Array(fromPixel))), h.fromPixel);
  });

  test('factors, primality and divisors of 64-bit integers as the native library gives them', () => {
    for (const c of vectors.factor) {
      const n = BigInt(c.n);
      assert.deepEqual(t.primeFactors(n), c.factors.map(BigInt), c.n);
      assert.equal(t.isPrime(n), c.prime, c.n);
      const d = t.divisors(n);
      assert.equal(d.length, c.divisors, c.n);
      assert.equal(hex32(fnv(new TextEncoder().encode(d.map((v) => `${v},`).join('')))), c.divisorDigest, c.n);
    }
    assert.deepEqual(t.primeFactors(12), [2n, 2n, 3n]);
  });

  const fonts = {
    builtin: () => t.Font.builtin(),
    psfcases: () => t.Font.import(hexBytes(vectors.text.psf2), { name: 'test.psf' }),
  };
  for (const [kind, make] of Object.entries(fonts)) {
    fontTest(`text drawn with the ${kind === 'builtin' ? 'built-in' : 'PSF2'} font has the native pixels and measures`, () => {
      const font = make();
      const [w, h] = vectors.text.size;
      for (const c of vectors.text[kind]) {
        const img = image(w, h, c.seed);
        const options = { align: c.align, wrap: c.wrap, wordWrap: c.words };
        if (c.encoding) options.encoding = c.encoding;
        if (c.color >= 0) options.color = c.color;
        const size = font.draw(img, c.text, c.x, c.y, options);
        assert.deepEqual([size.width, size.height, size.length], c.size, c.text);
        const { color, align, ...measureOptions } = options;
        const m = font.measure(c.text, measureOptions);
        assert.deepEqual([m.width, m.height, m.length], c.size, c.text);
        assert.equal(hex32(fnv(img.data)), c.digest, `${c.text} (${c.align})`);
        img.free();
      }
      font.free();
    });
  }

  fontTest('a Unifont .hex font draws with the native pixels', () => {
    const font = t.Font.import(new TextEncoder().encode(vectors.text.hexfont), { format: 'hex', name: 'test.hex' });
    const c = vectors.text.hexcase;
    const img = image(...vectors.text.size, c.seed);
    const size = font.draw(img, c.text, c.x, c.y, { color: c.color });
    assert.deepEqual([size.width, size.height, size.length], c.size);
    assert.equal(hex32(fnv(img.data)), c.digest);
    assert.equal(font.name, 'test');
  });

  fontTest('drawing touches only the cells of the glyphs drawn', () => {
    const font = t.Font.builtin();
    const img = image(200, 100, 4), before = img.data.slice();
    const { width, height } = font.draw(img, 'Hi', 50, 40, { color: '#ff0000' });
    const { maxw, charh } = font.metrics;
    let outside = 0;
    for (let y = 0; y < 100; ++y)
      for (let x = 0; x < 200; ++x)
        if ((x < 50 || x >= 50 + Math.max(width, 2 * maxw) || y < 40 || y >= 40 + Math.max(height, charh)) &&
            img.data[4 * (200 * y + x)] !== before[4 * (200 * y + x)]) ++outside;
    assert.equal(outside, 0);
    assert.ok(img.data.some((v, i) => v !== before[i]), 'nothing was drawn');
  });

  fontTest('font metrics and strings', () => {
    const font = t.Font.builtin();
    assert.equal(font.name, 'Mentor');
    assert.equal(font.widths.length, 256);
    assert.equal(font.metrics.height, font.metrics.charh + font.metrics.vspacing);
  });

  test('images: views, ImageData, copies in', () => {
    const bytes = filledBytes(5, 3, 8);
    const img = t.Image.from(bytes, 5, 3);
    assert.deepEqual(Array.from(img.data), Array.from(bytes));
    const id = img.toImageData();
    assert.equal(id.width, 5);
    assert.equal(id.height, 3);
    assert.equal(id.data.buffer, img.data.buffer, 'toImageData copied the pixels');
    const again = t.Image.from({ data: new Uint8ClampedArray(bytes), width: 5, height: 3 });
    assert.deepEqual(again.data, img.data);
    const empty = new t.Image(0, 7);
    assert.equal(empty.data.length, 0);
    img.free();
    assert.throws(() => img.data, TypeError);
    img.free();  // a second free does nothing
  });

  test('memory growth detaches old views; data and listeners tell', () => {
    const img = new t.Image(4, 4);
    const old = img.data;
    let grown = 0;
    const stop = t.onMemoryGrowth(() => { ++grown; });
    const big = new t.Image(4096, 4096);  // 64 MiB: more than the module holds at first
    stop();
    assert.ok(grown >= 1, 'no growth reported');
    assert.equal(old.length, 0, 'the old view was not detached');
    assert.equal(img.data.length, 64);
    big.free();
    img.free();
  });

  // [what is called, the error class, what its message must say]
  const errors = [
    [() => new t.Image(-1, 2), RangeError, /^width/],
    [() => new t.Image(2, 1.5), RangeError, /^height/],
    [() => new t.Image('2', 2), TypeError, /^width/],
    [() => new t.Image(32768, 32768), RangeError, /^width x height/],
    [() => t.Image.from(new Uint8Array(10), 2, 2), RangeError, /^source must hold/],
    [() => t.Image.from('pixels', 2, 2), TypeError, /^source/],
    [() => t.composite({}, new t.Image(1, 1)), TypeError, /^dst must be an Image/],
    [() => t.composite(new t.Image(1, 1), null), TypeError, /^src must be an Image/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'mulitply'), RangeError, /^mode: unknown blend mode "mulitply"; did you mean multiply/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 7), TypeError, /^mode/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { flags: 'xyz' }), RangeError, /^flags: expected -1\.\.15/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { flags: 16 }), RangeError, /^flags/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { flags: 1.5 }), RangeError, /^flags/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { opacity: 70000 }), RangeError, /^opacity/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { x: 0.5 }), RangeError, /^x/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { opactiy: 3 }), TypeError, /unknown option "opactiy"/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { premultiplied: 'yes' }), TypeError, /^premultiplied/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { op: 'sorce-over' }), RangeError, /^op: unknown operator "sorce-over"; did you mean source-over/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { op: 3 }), TypeError, /^op must be a string/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'sof-light', { layers: true }), RangeError, /^mode: unknown blend mode "sof-light"; did you mean soft-light/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'soft-light'), RangeError, /^mode: .*W3C blend mode.*\(pass layers: true\)$/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { layers: 1 }), TypeError, /^layers must be a boolean/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { layers: true, flags: 7 }), RangeError, /^flags: the layer model/],
    [() => t.composite(new t.Image(1, 1), new t.Image(1, 1), 'normal', { premultiplied: true, opacity: 256 }), RangeError, /^opacity: layer opacity must be 0\.\.255/],
    [() => t.compositePixel(0, 0, 'normal', { op: 'xor', opacity: 300 }), RangeError, /^opacity: layer opacity must be 0\.\.255/],
    [() => t.compositePixel(-1, 0), RangeError, /^src/],
    [() => t.convert([1, 2, 3], 'rgb', 'hsl'), TypeError, /^input must be a Float32Array/],
    [() => t.convert(new Float32Array(4), 'rgb', 'hsl'), RangeError, /^input: 4 floats/],
    [() => t.convert(new Float32Array(3), 'rgb', 'hsi'), RangeError, /^to: unknown colour model "hsi"/],
    [() => t.convert(new Float32Array(3), 42, 'hsl'), TypeError, /^from must be a string/],
    [() => t.convert(new Float32Array(6), 'rgb', 'cmyk', new Float32Array(7)), RangeError, /^out must hold 8/],
    [() => { const a = new Float32Array(8); t.convert(a.subarray(0, 6), 'rgb', 'cmyk', a); }, RangeError, /^out overlaps/],
    [() => t.colorToPixel([1, 2]), RangeError, /^color/],
    [() => t.primeFactors(-1n), RangeError, /^n must be 0\.\./],
    [() => t.primeFactors(2n ** 64n), RangeError, /^n/],
    [() => t.primeFactors('12'), TypeError, /^n must be a bigint/],
    [() => t.isPrime(0.5), RangeError, /^n/],
    [() => t.onMemoryGrowth(1), TypeError, /^fn/],
  ];
  const fontErrors = [
    [() => t.Font.load('font'), TypeError, /^bytes/],
    [() => t.Font.load(new Uint8Array([1, 2, 3])), RangeError, /^bytes: /],
    [() => t.Font.load(new Uint8Array(64 * 1024 * 1024 + 1)), RangeError, /^bytes: .* 64 MiB/],
    [() => t.Font.import(new Uint8Array([0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 127, 9, 0, 0, 0, 9, 0, 0, 0, 6, 0, 0, 0])), RangeError, /^bytes: /],
    [() => t.Font.import(new Uint8Array(4), { format: 'ttf' }), RangeError, /^format: "ttf" needs/],
    [() => t.Font.import(new Uint8Array(4), { format: 'psf', encoding: 'utf-8' }), RangeError, /^encoding: encoding "utf-8" is not a single-byte/],
    [() => t.Font.builtin().measure(42), TypeError, /^text/],
    [() => t.Font.builtin().draw(new t.Image(1, 1), 'a', 0, 0, { align: 'middle' }), RangeError, /^align: unknown alignment "middle"/],
    [() => t.Font.builtin().measure('a', { align: 'left' }), TypeError, /unknown option "align"/],
    [() => t.Font.builtin().measure('a', { wrap: -1 }), RangeError, /^wrap: wrap width -1 is negative/],
    [() => t.Font.builtin().measure('a', { maxHeight: -1 }), RangeError, /^maxHeight: height limit -1 is negative/],
    [() => t.Font.builtin().measure('a', { maxChars: 2 ** 40 }), RangeError, /^maxChars: /],
    [() => t.Font.builtin().measure('a', { wordWrap: 'yes' }), TypeError, /^wordWrap must be a boolean/],
    [() => t.Font.builtin().draw(new t.Image(1, 1), 'a', 0, 0, { align: 1 }), TypeError, /^align must be a string/],
    [() => t.Font.builtin().measure('a', { encoding: 'no-such-page' }), RangeError, /^encoding: unknown encoding/],
    [() => t.Font.builtin().measure('a', { color: 1 }), TypeError, /unknown option "color"/],
    [() => t.Font.builtin().draw(new t.Image(1, 1), 'a', 0, 0, { color: '#12345' }), RangeError, /^color: /],
    [() => t.Font.builtin().draw(null, 'a'), TypeError, /^image must be an Image/],
  ];
  test('bad arguments raise TypeError or RangeError naming the argument', () => {
    for (const [call, kind, message] of t.fonts ? [...errors, ...fontErrors] : errors) assert.throws(call, (e) => e instanceof kind && message.test(e.message), `${call}`);
  });

  fontTest('hostile font bytes are refused, never crash the module', () => {
    const r = rng(123);
    const valid = hexBytes(vectors.text.psf2);
    let refused = 0;
    for (let i = 0; i < 200; ++i) {
      const b = valid.slice(0, 8 + (r() % valid.length));
      for (let k = 0; k < 4; ++k) b[r() % b.length] = r() & 255;
      try { t.Font.import(b).free(); } catch (e) { assert.ok(e instanceof RangeError, `${e}`); ++refused; }
      try { t.Font.load(b).free(); } catch (e) { assert.ok(e instanceof RangeError, `${e}`); ++refused; }
    }
    assert.ok(refused > 0);
    // The module still works.
    assert.deepEqual(t.primeFactors(6n), [2n, 3n]);
  });
}
