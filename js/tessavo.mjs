// tessavo: the Tessavo libraries for JavaScript (Node 18+, browsers, workers). Compositing
// through the 144 blend functions, colour conversions between ten models, bitmap fonts and
// 64-bit factorisation, computed by the C++ libraries compiled to WebAssembly, with their
// exact bits.
//
// The module loads one of two WebAssembly builds when it is imported: tessavo-simd.wasm
// where the engine validates WebAssembly SIMD, else tessavo-plain.wasm (`simd` tells which).
// TESSAVO_WASM ("simd" or "plain", in the environment under Node or as a global elsewhere)
// forces one, for tests. "tessavo/core" (core.mjs, this file with `flavour` set to "core" by
// scripts/js-build.sh) loads tessavo-core-*.wasm instead: the same functions but fonts, in
// well under half the bytes; its Font raises an error naming the full package.
//
// Memory: Image pixels live in the module's memory, so compositing and drawing touch no
// copy. That memory grows when the module needs more (new images, fonts, conversions);
// growing replaces its ArrayBuffer, and every view taken on the old one is detached (its
// length becomes 0). `image.data` always returns a view on the current memory: take it again
// after any call that may allocate, or listen with onMemoryGrowth(); reserve() grows the
// memory once up front so that later calls need not.
//
// Errors: a wrong type is a TypeError, a wrong value a RangeError, each message beginning
// with the argument's name ("mode: unknown blend mode ..."); the libraries' own messages
// follow it. Nothing given to the module reaches outside its memory: every size is checked
// here before it is copied in, and the libraries check every value.

const wasmBuild = (() => {
  const forced = (globalThis.process?.env?.TESSAVO_WASM ?? globalThis.TESSAVO_WASM ?? '').toString();
  if (forced === 'simd' || forced === 'plain') return forced;
  if (forced !== '') throw new RangeError(`TESSAVO_WASM: expected "simd" or "plain", not "${forced}"`);
  // A function returning i32x4.splat(0): valid only where the engine has SIMD.
  const probe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 8, 1, 6, 0, 65, 0, 253, 17, 11]);
  return WebAssembly.validate(probe) ? 'simd' : 'plain';
})();

/** True when the SIMD build was loaded. */
export const simd = wasmBuild === 'simd';
// "full" (tessavo) or "core" (tessavo/core: no fonts).
const flavour = 'full';

const growthListeners = new Set();
let memoryGeneration = 0;

async function wasmBytes(url) {
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`tessavo: cannot fetch ${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

let wasm;   // the instance's exports
let memory; // its WebAssembly.Memory
{
  const url = new URL(`./tessavo-${flavour === 'core' ? 'core-' : ''}${wasmBuild}.wasm`, import.meta.url);
  const module = await WebAssembly.compile(await wasmBytes(url));
  // The C library's few calls out (diagnostics, exit) and the helpers of setjmp/longjmp in
  // libpng, which the toolchain routes through the host: a longjmp is thrown as Infinity and
  // caught by the invoke_ wrapper of the setjmp's frame.
  let tempRet = 0;
  const env = {
    emscripten_notify_memory_growth() {
      ++memoryGeneration;
      for (const listener of growthListeners) {
        try { listener(memory.buffer); } catch (e) { queueMicrotask(() => { throw e; }); }
      }
    },
    setTempRet0(v) { tempRet = v; },
    getTempRet0() { return tempRet; },
    _emscripten_throw_longjmp() { throw Infinity; },
  };
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module === 'env' && imp.name.startsWith('invoke_')) {
      env[imp.name] = (index, ...args) => {
        const sp = wasm.stackSave();
        try {
          return wasm.__indirect_function_table.get(index)(...args);
        } catch (e) {
          wasm.stackRestore(sp);
          if (e !== Infinity) throw e;
          wasm.setThrew(1, 0);
          return 0;
        }
      };
    }
  }
  const decoder = new TextDecoder();
  const wasi = {
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memory.buffer);
      let total = 0, text = '';
      for (let i = 0; i < count; ++i) {
        const p = view.getUint32(iovs + 8 * i, true), n = view.getUint32(iovs + 8 * i + 4, true);
        text += decoder.decode(new Uint8Array(memory.buffer, p, n));
        total += n;
      }
      if (text.trim() !== '') console.error(text.replace(/\n$/, ''));
      view.setUint32(written, total, true);
      return 0;
    },
    fd_close() { return 0; },
    fd_seek() { return 70; },  // ESPIPE: nothing here is a file
    proc_exit(code) { throw new Error(`tessavo: the module stopped (exit ${code})`); },
  };
  const instance = await WebAssembly.instantiate(module, { env, wasi_snapshot_preview1: wasi });
  wasm = instance.exports;
  memory = wasm.memory;
  wasm._initialize();
}

// `using` frees images and fonts where the engine has explicit resource management (Node 18
// has no Symbol.dispose: the method then sits under a registered symbol, unused).
const disposeKey = Symbol.dispose ?? Symbol.for('Symbol.dispose');

// --- helpers over module memory ---
const encoder = new TextEncoder();
const utf8Decoder = new TextDecoder();
function u8() { return new Uint8Array(memory.buffer); }
function cstring(p) {
  const bytes = u8();
  let end = p;
  while (bytes[end] !== 0) ++end;
  return utf8Decoder.decode(bytes.subarray(p, end));
}
function alloc(n) {
  const p = wasm.malloc(Math.max(1, n));
  if (p === 0) throw new RangeError(`out of memory: ${n} bytes`);
  return p;
}
// Calls fn(address, length) with `bytes` (a string as UTF-8, or a byte array) copied in.
function withBytes(bytes, fn) {
  const data = typeof bytes === 'string' ? encoder.encode(bytes) : bytes;
  const p = alloc(data.length);
  try {
    u8().set(data, p);
    return fn(p, data.length);
  } finally {
    wasm.free(p);
  }
}
// The module's last error as a RangeError (or the out-of-memory one) prefixed with `what`.
function lastError(what) {
  const message = cstring(wasm.tv_error());
  return new RangeError(what ? `${what}: ${message}` : message);
}
function typeName(v) {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'Array';
  if (typeof v === 'object') return v.constructor?.name ?? 'object';
  return typeof v;
}
function checkInt(value, what, lo, hi) {
  if (typeof value !== 'number') throw new TypeError(`${what} must be a number, not ${typeName(value)}`);
  if (!Number.isInteger(value) || value < lo || value > hi)
    throw new RangeError(`${what} must be a whole number ${lo}..${hi}, not ${value}`);
  return value;
}
function checkOptions(options, what) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object') throw new TypeError(`${what} must be an object, not ${typeName(options)}`);
  return options;
}
function checkKnown(options, known, what) {
  for (const key of Object.keys(options))
    if (!known.includes(key)) throw new TypeError(`${what}: unknown option "${key}" (known: ${known.join(', ')})`);
}

/** Registers fn(buffer) to be called whenever the module's memory grows (views detach then);
 * returns a function that unregisters it. */
export function onMemoryGrowth(fn) {
  if (typeof fn !== 'function') throw new TypeError(`fn must be a function, not ${typeName(fn)}`);
  growthListeners.add(fn);
  return () => growthListeners.delete(fn);
}

/** Grows the module's memory so that at least `bytes` more can be allocated without growing later. */
export function reserve(bytes) {
  checkInt(bytes, 'bytes', 0, 2 ** 31 - 1);
  const p = wasm.malloc(bytes);
  if (p === 0) throw new RangeError(`bytes: cannot reserve ${bytes} bytes (the module's memory stops at 2 GiB)`);
  wasm.free(p);
}

// --- images ---
const imageRegistry = new FinalizationRegistry((p) => wasm.tv_image_free(p));
const IMAGE_SIDE = 32768;

/** RGBA pixels (straight alpha, 4 bytes a pixel, rows packed) in the module's memory. */
export class Image {
  #ptr = 0;
  #pixels = 0;
  #view = null;
  #width;
  #height;

  /** A new transparent black image; each side 0..32768, the pixels at most 1 GiB. */
  constructor(width, height) {
    checkInt(width, 'width', 0, IMAGE_SIDE);
    checkInt(height, 'height', 0, IMAGE_SIDE);
    const p = wasm.tv_image_new(width, height);
    if (p === 0) throw lastError('width x height');
    this.#ptr = p;
    this.#pixels = wasm.tv_image_pixels(p);
    this.#width = width;
    this.#height = height;
    imageRegistry.register(this, p, this);
  }

  /** An image holding a copy of `source`: an ImageData (or any {data, width, height} with RGBA
   * bytes), or RGBA bytes (Uint8Array, Uint8ClampedArray, ArrayBuffer) with width and height. */
  static from(source, width, height) {
    let bytes;
    if (source instanceof ArrayBuffer) bytes = new Uint8Array(source);
    else if (ArrayBuffer.isView(source)) bytes = new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    else if (source && typeof source === 'object' && ArrayBuffer.isView(source.data)) {
      width ??= source.width;
      height ??= source.height;
      bytes = new Uint8Array(source.data.buffer, source.data.byteOffset, source.data.byteLength);
    } else {
      throw new TypeError(`source must be an ImageData, a typed array or an ArrayBuffer, not ${typeName(source)}`);
    }
    checkInt(width, 'width', 0, IMAGE_SIDE);
    checkInt(height, 'height', 0, IMAGE_SIDE);
    if (bytes.length !== width * height * 4)
      throw new RangeError(`source must hold width x height x 4 = ${width * height * 4} bytes, not ${bytes.length}`);
    const image = new Image(width, height);
    image.data.set(bytes);
    return image;
  }

  get width() { return this.#width; }
  get height() { return this.#height; }
  /** The pixels as a live view on the module's memory (taken again after memory grows). */
  get data() {
    this.#check('image');
    if (this.#view === null || this.#view.buffer !== memory.buffer)
      this.#view = new Uint8ClampedArray(memory.buffer, this.#pixels, this.#width * this.#height * 4);
    return this.#view;
  }
  /** An ImageData over the same memory (no copy) where ImageData exists, else a plain
   * {data, width, height, colorSpace} object; valid until the memory grows. */
  toImageData() {
    const data = this.data;
    if (typeof ImageData === 'function' && this.#width > 0 && this.#height > 0)
      return new ImageData(data, this.#width, this.#height);
    return { data, width: this.#width, height: this.#height, colorSpace: 'srgb' };
  }
  /** Releases the pixels now (otherwise they go when the Image is collected). */
  free() {
    if (this.#ptr === 0) return;
    imageRegistry.unregister(this);
    wasm.tv_image_free(this.#ptr);
    this.#ptr = 0;
    this.#view = null;
  }
  [disposeKey]() { this.free(); }
  /** @internal */
  #check(what) {
    if (this.#ptr === 0) throw new TypeError(`${what} is an Image that has been freed`);
  }
  static _address(image, what) {
    if (!(image instanceof Image)) throw new TypeError(`${what} must be an Image, not ${typeName(image)}`);
    image.#check(what);
    return image.#ptr;
  }
}

// --- compositing ---
const blendCount = wasm.tv_blend_count();
/** The 144 blend functions' names without the "blend" prefix, "normal" first. */
export const blendModes = Object.freeze(Array.from({ length: blendCount }, (_, i) => cstring(wasm.tv_blend_name(i)).replace(/^blend/, '')));
const modeCache = new Map();
function modeIndex(mode) {
  if (typeof mode !== 'string') throw new TypeError(`mode must be a string naming a blend function, not ${typeName(mode)}`);
  let i = modeCache.get(mode);
  if (i === undefined) {
    i = withBytes(mode, (p, n) => wasm.tv_blend_lookup(p, n));
    if (i < 0) throw lastError('mode');
    if (modeCache.size < 1024) modeCache.set(mode, i);
  }
  return i;
}
function flagsOf(flags) {
  let f;
  if (typeof flags === 'string') f = withBytes(flags, (p, n) => wasm.tv_flags_text(p, n));
  else if (typeof flags === 'number') f = Number.isInteger(flags) ? wasm.tv_flags_number(flags) : -100;
  else throw new TypeError(`flags must be a number -1..15 or a string of letters from "argb", not ${typeName(flags)}`);
  if (f === -100) {
    if (typeof flags === 'number' && !Number.isInteger(flags))
      throw new RangeError(`flags: expected -1..15 or letters from "argb", not ${flags}`);
    throw lastError('flags');
  }
  return f;
}
// The layer model's modes and operators, looked up by the library's own names and aliases.
const layerModeCache = new Map(), layerOpCache = new Map();
function cachedLookup(cache, value, what, kind, lookup) {
  if (typeof value !== 'string') throw new TypeError(`${what} must be a string naming ${kind}, not ${typeName(value)}`);
  let i = cache.get(value);
  if (i === undefined) {
    i = withBytes(value, (p, n) => lookup(p, n));
    if (i < 0) throw lastError(what);
    if (cache.size < 1024) cache.set(value, i);
  }
  return i;
}
const layerModeIndex = (mode) => cachedLookup(layerModeCache, mode, 'mode', 'a blend mode', wasm.tv_layermode_lookup);
const layerOpIndex = (op) => cachedLookup(layerOpCache, op, 'op', 'an operator', wasm.tv_layerop_lookup);
const sourceOver = withBytes('source-over', (p, n) => wasm.tv_layerop_lookup(p, n));

// The catalogue's compositing, or with layers (implied by op or premultiplied: true) the
// layer model's, whose names, operators and pixel forms are its own.
function blendArgs(mode, options, known) {
  const o = checkOptions(options, 'options');
  checkKnown(o, known, 'options');
  for (const key of ['layers', 'premultiplied'])
    if (o[key] !== undefined && typeof o[key] !== 'boolean') throw new TypeError(`${key} must be a boolean, not ${typeName(o[key])}`);
  const layered = o.layers === true || o.op !== undefined || o.premultiplied === true;
  if (!layered) {
    const opacity = o.opacity === undefined ? 255 : checkInt(o.opacity, 'opacity', 0, 65535);
    const flags = o.flags === undefined ? 15 : flagsOf(o.flags);
    let m;
    try {
      m = modeIndex(mode);
    } catch (e) {
      // A W3C mode's name: say how to composite by it.
      if (e instanceof RangeError && typeof mode === 'string' && withBytes(mode, (p, n) => wasm.tv_layermode_lookup(p, n)) >= 0)
        throw new RangeError(`${e.message} (pass layers: true)`);
      throw e;
    }
    return { o, layered, m, opacity, flags };
  }
  if (o.flags !== undefined)
    throw new RangeError('flags: the layer model composites every channel; leave flags out with layers, op or premultiplied');
  const m = layerModeIndex(mode);
  const op = o.op === undefined ? sourceOver : layerOpIndex(o.op);
  const opacity = o.opacity === undefined ? 255 : checkInt(o.opacity, 'opacity', 0, 65535);
  return { o, layered, m, op, opacity, premultiplied: o.premultiplied === true ? 1 : 0 };
}
const blendOptions = ['opacity', 'flags', 'op', 'premultiplied', 'layers'];

/** Composites `src` onto `dst` in place through the blend function `mode`, with src's top-left
 * at (x, y), clipped to dst; src may be dst. With layers (or op, or premultiplied: true) by
 * the W3C layer model instead. Returns dst. */
export function composite(dst, src, mode = 'normal', options) {
  const d = Image._address(dst, 'dst'), s = Image._address(src, 'src');
  const a = blendArgs(mode, options, ['x', 'y', ...blendOptions]);
  const x = a.o.x === undefined ? 0 : checkInt(a.o.x, 'x', -(2 ** 31), 2 ** 31 - 1);
  const y = a.o.y === undefined ? 0 : checkInt(a.o.y, 'y', -(2 ** 31), 2 ** 31 - 1);
  if (a.layered) {
    // The images are sound, so the one value the layer model can refuse here is the opacity.
    if (wasm.tv_composite_layers(d, s, x, y, a.m, a.op, a.opacity, a.premultiplied) < 0) throw lastError('opacity');
  } else if (wasm.tv_composite(d, s, x, y, a.m, a.opacity, a.flags) < 0) {
    throw lastError('composite');
  }
  return dst;
}

/** Composites one 0xAARRGGBB pixel onto another; returns the 0xAARRGGBB result. */
export function compositePixel(src, dst, mode = 'normal', options) {
  checkInt(src, 'src', 0, 0xFFFFFFFF);
  checkInt(dst, 'dst', 0, 0xFFFFFFFF);
  const a = blendArgs(mode, options, blendOptions);
  if (!a.layered) return wasm.tv_composite_pixel(src, dst, a.m, a.opacity, a.flags) >>> 0;
  const r = wasm.tv_composite_layer_pixel(src, dst, a.m, a.op, a.opacity, a.premultiplied) >>> 0;
  if (wasm.tv_errorkind() !== 0) throw lastError('opacity');
  return r;
}

// --- colour ---
const modelCount = wasm.tv_model_count();
/** The ten colour models' names ("rgb", "hsl", ...). */
export const models = Object.freeze(Array.from({ length: modelCount }, (_, i) => cstring(wasm.tv_model_name(i))));
const modelComponents = models.map((_, i) => wasm.tv_model_components(i));
const modelCache = new Map();
function modelIndex(name, what) {
  return cachedLookup(modelCache, name, what, 'a colour model', wasm.tv_model_lookup);
}
/** Floats per colour of a model (4 for cmyk, else 3). */
export function components(model) { return modelComponents[modelIndex(model, 'model')]; }

const CONVERT_BATCH = 1 << 16;  // colours copied in and out at a time
/** Converts interleaved colours from one model to another; returns `out` (a new Float32Array
 * when not given). `input` and `out` may be the same array when both models have as many
 * components. Exactly the C++ library's bits. */
export function convert(input, from, to, out) {
  if (!(input instanceof Float32Array)) throw new TypeError(`input must be a Float32Array, not ${typeName(input)}`);
  const f = modelIndex(from, 'from'), t = modelIndex(to, 'to');
  const cf = modelComponents[f], ct = modelComponents[t];
  if (input.length % cf !== 0)
    throw new RangeError(`input: ${input.length} floats are not a whole number of ${from} colours (${cf} floats each)`);
  const count = input.length / cf;
  if (out === undefined) out = new Float32Array(count * ct);
  else if (!(out instanceof Float32Array)) throw new TypeError(`out must be a Float32Array, not ${typeName(out)}`);
  else if (out.length < count * ct) throw new RangeError(`out must hold ${count * ct} floats, not ${out.length}`);
  if (out !== input && out.buffer === input.buffer &&
      out.byteOffset < input.byteOffset + input.byteLength && input.byteOffset < out.byteOffset + out.byteLength &&
      !(out.byteOffset === input.byteOffset && cf === ct))
    throw new RangeError('out overlaps input without being the same floats');
  if (count === 0) return out;
  const batch = Math.min(count, CONVERT_BATCH);
  const pin = alloc(batch * cf * 4), pout = alloc(batch * ct * 4);
  try {
    for (let start = 0; start < count; start += batch) {
      const n = Math.min(batch, count - start);
      new Float32Array(memory.buffer, pin, n * cf).set(input.subarray(start * cf, (start + n) * cf));
      if (wasm.tv_convert(f, t, pin, n, pout) < 0) throw lastError('convert');
      out.set(new Float32Array(memory.buffer, pout, n * ct), start * ct);
    }
  } finally {
    wasm.free(pin);
    wasm.free(pout);
  }
  return out;
}

let colorScratch = 0;  // 16 bytes kept for the one-colour helpers
function scratch() {
  if (colorScratch === 0) colorScratch = alloc(16);
  return colorScratch;
}
function checkColor(color, what = 'color') {
  if (!(color instanceof Float32Array) && !Array.isArray(color))
    throw new TypeError(`${what} must be a Float32Array or an array of numbers, not ${typeName(color)}`);
  if (color.length < 3) throw new RangeError(`${what} must hold 3 components, not ${color.length}`);
  const p = scratch();
  const f = new Float32Array(memory.buffer, p, 3);
  for (let i = 0; i < 3; ++i) {
    if (typeof color[i] !== 'number') throw new TypeError(`${what}[${i}] must be a number, not ${typeName(color[i])}`);
    f[i] = color[i];
  }
  return p;
}
/** (r / 255, g / 255, b / 255), not clamped. */
export function colorFromInts(r, g, b) {
  const p = scratch();
  wasm.tv_color_from_ints(checkInt(r, 'r', -(2 ** 31), 2 ** 31 - 1), checkInt(g, 'g', -(2 ** 31), 2 ** 31 - 1),
    checkInt(b, 'b', -(2 ** 31), 2 ** 31 - 1), p);
  return new Float32Array(memory.buffer.slice(p, p + 12));
}
/** The red, green and blue of a 0xAARRGGBB pixel over 255. */
export function colorFromPixel(argb) {
  const p = scratch();
  wasm.tv_color_from_pixel(checkInt(argb, 'argb', 0, 0xFFFFFFFF), p);
  return new Float32Array(memory.buffer.slice(p, p + 12));
}
/** 0x00RRGGBB of an RGB colour, each component clamped to 0..1 first. */
export function colorToPixel(color) { return wasm.tv_color_to_pixel(checkColor(color)) >>> 0; }
/** [r, g, b]: 255 x each component, truncated, not clamped. */
export function colorToInts(color) {
  const p = checkColor(color);
  wasm.tv_color_to_ints(p, p);
  return Array.from(new Int32Array(memory.buffer, p, 3));
}
/** The low 8 bits of 255 x each component, truncated. */
export function colorToBytes(color) {
  const p = checkColor(color);
  wasm.tv_color_to_bytes(p, p);
  return new Uint8Array(memory.buffer.slice(p, p + 3));
}

// --- factorisation ---
function checkU64(n, what = 'n') {
  if (typeof n === 'number') {
    if (!Number.isSafeInteger(n)) throw new RangeError(`${what} must be a whole number, not ${n}`);
    n = BigInt(n);
  } else if (typeof n !== 'bigint') {
    throw new TypeError(`${what} must be a bigint, not ${typeName(n)}`);
  }
  if (n < 0n || n > 0xFFFFFFFFFFFFFFFFn) throw new RangeError(`${what} must be 0..18446744073709551615, not ${n}`);
  return n;
}
function numbers(count) {
  if (count < 0) throw lastError('n');
  return Array.from(new BigUint64Array(memory.buffer, wasm.tv_numbers(), count));
}
/** The prime factors of n (0..2^64 - 1) with multiplicity, smallest first; [] for 0 and 1. */
export function primeFactors(n) { return numbers(wasm.tv_primefactors(checkU64(n))); }
/** Every divisor of n in increasing order; [] for 0. */
export function divisors(n) { return numbers(wasm.tv_divisors(checkU64(n))); }
/** True when n is prime (exact for every 64-bit n). */
export function isPrime(n) { return wasm.tv_isprime(checkU64(n)) === 1; }

// --- fonts ---
const fontRegistry = new FinalizationRegistry((p) => wasm.tv_font_free(p));
const FONT_FILE_BUDGET = 64 * 1024 * 1024;  // bytes of a font file, as the readers' own budget
const TEXT_BUDGET = 16 * 1024 * 1024;       // code units of one text, as the layout's budget
function fontBytes(bytes) {
  let b;
  if (bytes instanceof ArrayBuffer) b = new Uint8Array(bytes);
  else if (ArrayBuffer.isView(bytes)) b = new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  else throw new TypeError(`bytes must be a Uint8Array or an ArrayBuffer, not ${typeName(bytes)}`);
  if (b.length > FONT_FILE_BUDGET) throw new RangeError(`bytes: ${b.length} bytes is more than the 64 MiB a font file may hold`);
  return b;
}
// The layout options draw() takes, as the module lists the font library's table: each one's
// option name (the library's, camelCase: "max_height" is maxHeight), kind (0 text, 1 whole
// number, 2 flag) and whether measure() takes it too. An option added to the library's table
// appears here with no change to this file.
const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
/** True when the build carries the fonts (tessavo; tessavo/core has none). */
export const fonts = typeof wasm.tv_font_builtin === 'function';
const textFields = Array.from({ length: fonts ? wasm.tv_textfield_count() : 0 }, (_, i) => ({
  index: i, name: camel(cstring(wasm.tv_textfield_name(i))), kind: wasm.tv_textfield_kind(i),
  measures: wasm.tv_textfield_measures(i) === 1,
}));
const textFieldByLibraryName = new Map(textFields.map((f, i) => [cstring(wasm.tv_textfield_name(i)), f.name]));
/** The layout options draw() takes ("align", "wrap", "maxHeight", ...); measure() takes those that change the size. */
export const textOptions = Object.freeze(textFields.map((f) => f.name));
const measureOptions = textFields.filter((f) => f.measures).map((f) => f.name), drawOptions = [...textOptions, 'color'];
// Hands the given settings to the module (the rest keep the library's defaults).
function setTextFields(o) {
  wasm.tv_text_reset();
  for (const f of textFields) {
    const v = o[f.name];
    if (v === undefined) continue;
    if (f.kind === 0) {
      if (typeof v !== 'string') throw new TypeError(`${f.name} must be a string, not ${typeName(v)}`);
      withBytes(v, (p, n) => wasm.tv_text_set_text(f.index, p, n));
    } else if (f.kind === 1) {
      wasm.tv_text_set_number(f.index, checkInt(v, f.name, -(2 ** 53), 2 ** 53));
    } else {
      if (typeof v !== 'boolean') throw new TypeError(`${f.name} must be a boolean, not ${typeName(v)}`);
      wasm.tv_text_set_flag(f.index, v ? 1 : 0);
    }
  }
}
// A refused setting's error, named by its option.
function textError() {
  const field = cstring(wasm.tv_errorfield());
  return lastError(textFieldByLibraryName.get(field) ?? (field || 'options'));
}

/** A bitmap font of 256 glyphs. */
export class Font {
  #ptr = 0;
  constructor(token, p) {
    if (token !== fontToken) throw new TypeError('use Font.load, Font.import or Font.builtin');
    if (!fonts) throw noFonts();
    this.#ptr = p;
    fontRegistry.register(this, p, this);
  }
  /** A font from the bytes of an .ift file. */
  static load(bytes) {
    if (!fonts) throw noFonts();
    const b = fontBytes(bytes);
    const p = withBytes(b, (q, n) => wasm.tv_font_load(q, n));
    if (p === 0) throw lastError('bytes');
    return new Font(fontToken, p);
  }
  /** The game's built-in font. */
  static builtin() {
    if (!fonts) throw noFonts();
    const p = wasm.tv_font_builtin();
    if (p === 0) throw lastError('');
    return new Font(fontToken, p);
  }
  /** A font from the bytes of a console font: format "psf" (PSF1/PSF2, gzip too) or "hex"
   * (GNU Unifont), told apart from the bytes when not given; `encoding` is the code page of
   * the 256 codes (default "latin1"); `name` names the font and stands for the file in messages. */
  static import(bytes, options) {
    if (!fonts) throw noFonts();
    const b = fontBytes(bytes);
    const o = checkOptions(options, 'options');
    checkKnown(o, ['format', 'name', 'encoding'], 'options');
    const name = o.name === undefined ? 'font' : o.name;
    if (typeof name !== 'string') throw new TypeError(`name must be a string, not ${typeName(name)}`);
    const encoding = o.encoding === undefined ? 'latin1' : o.encoding;
    if (typeof encoding !== 'string') throw new TypeError(`encoding must be a string, not ${typeName(encoding)}`);
    if (!withBytes(encoding, (ep, en) => wasm.tv_codepage_check(ep, en))) throw lastError('encoding');
    let format = o.format;
    if (format === undefined) format = withBytes(b, (q, n) => wasm.tv_ispsf(q, n)) ? 'psf' : 'hex';
    if (typeof format !== 'string') throw new TypeError(`format must be a string, not ${typeName(format)}`);
    const kinds = { psf: 1, hex: 2 };
    if (!(format in kinds)) {
      if (['bdf', 'pcf', 'ttf', 'otf', 'truetype', 'opentype'].includes(format))
        throw new RangeError(`format: "${format}" needs the typeface rasteriser, which this build does not carry (psf, hex)`);
      throw new RangeError(`format: unknown font format "${format.slice(0, 40)}" (psf, hex)`);
    }
    const p = withBytes(b, (q, n) => withBytes(name, (np, nn) => withBytes(encoding, (ep, en) =>
      wasm.tv_font_import(kinds[format], q, n, np, nn, ep, en))));
    if (p === 0) throw lastError('bytes');
    return new Font(fontToken, p);
  }
  #address() {
    if (this.#ptr === 0) throw new TypeError('font has been freed');
    return this.#ptr;
  }
  #metrics() {
    const p = scratchBig();
    wasm.tv_font_metrics(this.#address(), p);
    return new Int32Array(memory.buffer.slice(p, p + 264 * 4));
  }
  #string(which) {
    const n = wasm.tv_font_string(this.#address(), which);
    return String.fromCharCode(...new Uint16Array(memory.buffer, wasm.tv_text(), n));
  }
  get name() { return this.#string(0); }
  get author() { return this.#string(1); }
  /** charh, maxw, base, top, hspacing, vspacing, height (the line pitch), stagger. */
  get metrics() {
    const m = this.#metrics();
    return { charh: m[0], maxw: m[1], base: m[2], top: m[3], hspacing: m[4], vspacing: m[5], height: m[6], stagger: m[7] };
  }
  /** The 256 advance widths. */
  get widths() { return this.#metrics().slice(8); }

  #text(image, text, x, y, options, drawing) {
    if (typeof text !== 'string') throw new TypeError(`text must be a string, not ${typeName(text)}`);
    if (text.length > TEXT_BUDGET) throw new RangeError(`text: ${text.length} characters is more than the 16 MiB a text may hold`);
    const o = checkOptions(options, 'options');
    checkKnown(o, drawing ? drawOptions : measureOptions, 'options');
    let recolor = 0, color = 0;
    if (o.color !== undefined) {
      recolor = 1;
      if (typeof o.color === 'number') color = checkInt(o.color, 'color', 0, 0xFFFFFFFF);
      else if (typeof o.color === 'string') {
        const hex = o.color.replace(/^(#|0x)/i, '');
        color = withBytes(o.color, (p, n) => wasm.tv_hexcolour(p, n, hex.length === 6 ? 1 : 0)) >>> 0;
        if (wasm.tv_errorkind() !== 0) throw lastError('color');
      } else throw new TypeError(`color must be a number 0xAARRGGBB or a string "#RRGGBB"/"#AARRGGBB", not ${typeName(o.color)}`);
    }
    const img = image === null ? 0 : Image._address(image, 'image');
    if (drawing) {
      checkInt(x, 'x', -(2 ** 31), 2 ** 31 - 1);
      checkInt(y, 'y', -(2 ** 31), 2 ** 31 - 1);
    }
    const font = this.#address();
    setTextFields(o);
    // The text's UTF-16 code units go in as they are (the module maps them through an
    // encoding when one is set; otherwise the low 8 bits choose the glyph).
    const p = alloc(text.length * 2);
    try {
      const units = new Uint16Array(memory.buffer, p, text.length);
      for (let i = 0; i < text.length; ++i) units[i] = text.charCodeAt(i);
      const out = scratch();
      if (wasm.tv_font_text(font, img, p, text.length, x, y, recolor, color, out) < 0) throw textError();
      const r = new Int32Array(memory.buffer, out, 3);
      return { width: r[0], height: r[1], length: r[2] };
    } finally {
      wasm.free(p);
    }
  }
  /** Lays `text` out without drawing: {width (widest line), height, length (code units)}. */
  measure(text, options) { return this.#text(null, text, 0, 0, options, false); }
  /** Draws `text` into `image` with its top-left at (x, y); only the glyphs' cells are
   * touched. Returns what measure() returns. */
  draw(image, text, x = 0, y = 0, options) {
    if (!(image instanceof Image)) throw new TypeError(`image must be an Image, not ${typeName(image)}`);
    return this.#text(image, text, x, y, options, true);
  }
  free() {
    if (this.#ptr === 0) return;
    fontRegistry.unregister(this);
    wasm.tv_font_free(this.#ptr);
    this.#ptr = 0;
  }
  [disposeKey]() { this.free(); }
}
const fontToken = Symbol('tessavo.Font');
function noFonts() {
  return new TypeError("Font: tessavo/core carries no fonts; import Font from 'tessavo' (the full package) instead");
}
let bigScratch = 0;
function scratchBig() {
  if (bigScratch === 0) bigScratch = alloc(264 * 4);
  return bigScratch;
}
