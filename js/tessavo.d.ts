// Type declarations of tessavo (tessavo.mjs). Wrong types raise TypeError, wrong values
// RangeError, each message beginning with the argument's name.

/** True when the WebAssembly SIMD build was loaded (else the plain build). */
export declare const simd: boolean;

/** True where the build carries the fonts: tessavo; false in tessavo/core. */
export declare const fonts: boolean;

/** The 144 blend functions' names without the "blend" prefix, "normal" first. */
export declare const blendModes: readonly string[];

/** The ten colour models: "rgb", "hsl", "hsv", "hcy", "xyz", "lab", "cmy", "cmyk", "yiq", "yuv". */
export declare const models: readonly ColorModel[];

export type ColorModel = 'rgb' | 'hsl' | 'hsv' | 'hcy' | 'xyz' | 'lab' | 'cmy' | 'cmyk' | 'yiq' | 'yuv';

/** Channel flags: a number -1..15 (8 alpha, 4 red, 2 green, 1 blue; -1 all) or letters from "argb". */
export type Flags = number | string;

/** Registers fn to be called whenever the module's memory grows; views taken before are then
 * detached (length 0). Returns a function that unregisters it. */
export declare function onMemoryGrowth(fn: (buffer: ArrayBuffer) => void): () => void;

/** Grows the module's memory once so that `bytes` more can be allocated without growing later. */
export declare function reserve(bytes: number): void;

export interface ImageDataLike {
  readonly data: Uint8ClampedArray | Uint8Array;
  readonly width: number;
  readonly height: number;
}

/** RGBA pixels (straight alpha, rows packed) held in the module's memory. */
export declare class Image {
  /** A transparent black image; each side 0..32768, at most 1 GiB of pixels. */
  constructor(width: number, height: number);
  /** An image holding a copy of an ImageData or of RGBA bytes. */
  static from(source: ImageDataLike | ArrayBufferView | ArrayBuffer, width?: number, height?: number): Image;
  readonly width: number;
  readonly height: number;
  /** A live view of the pixels on the module's memory; take it again after the memory grows. */
  readonly data: Uint8ClampedArray;
  /** An ImageData over the same memory (no copy) where ImageData exists, else a plain object. */
  toImageData(): ImageData | (ImageDataLike & { colorSpace: 'srgb' });
  /** Releases the pixels now (otherwise when the Image is collected); later use raises TypeError. */
  free(): void;
  [Symbol.dispose](): void;
}

export interface BlendOptions {
  /** 0..65535: 255 uses the source alpha as it is, 0 applies nothing, above 255 strengthens it.
   * By the layer model 0..255, multiplying the source alpha (canvas's globalAlpha). Default 255. */
  opacity?: number;
  /** Which channels take part. Default 15 (all). The layer model takes every channel: refused with it. */
  flags?: Flags;
  /** Composite by the W3C layer model (canvas, CSS, PDF): mode is then a CSS blend mode
   * ("soft-light"), an alias ("colour dodge", "linear dodge") or a catalogue member. Implied by
   * op and by premultiplied: true. Default false. */
  layers?: boolean;
  /** The layer model's Porter-Duff operator: a canvas name ("source-over", the default,
   * "destination-in", "xor", "lighter", ...) or a pixman/cairo one ("src-over", "plus"). */
  op?: string;
  /** By the layer model: the pixels hold colours premultiplied by their alpha, in and out. Default false. */
  premultiplied?: boolean;
}

export interface CompositeOptions extends BlendOptions {
  /** Where src's top-left lands on dst (default 0, 0); src is clipped to dst. */
  x?: number;
  y?: number;
}

/** Composites src onto dst in place through the blend function `mode` (a name from
 * blendModes, the "blend" prefix optional, any letter case, or an alias of one); src may be
 * dst. With layers, op or premultiplied: true, by the W3C layer model. Returns dst. */
export declare function composite(dst: Image, src: Image, mode?: string, options?: CompositeOptions): Image;

/** Composites one 0xAARRGGBB pixel onto another; returns the 0xAARRGGBB result. */
export declare function compositePixel(src: number, dst: number, mode?: string, options?: BlendOptions): number;

/** Floats per colour of a model: 4 for cmyk, 3 for every other. Model names are read in any letter case. */
export declare function components(model: ColorModel): number;

/** Converts interleaved colours between models; returns out (a new array when not given).
 * input and out may be the same array when both models have as many components. */
export declare function convert(input: Float32Array, from: ColorModel, to: ColorModel, out?: Float32Array): Float32Array;

export type Color = Float32Array | readonly number[];
/** (r / 255, g / 255, b / 255), not clamped. */
export declare function colorFromInts(r: number, g: number, b: number): Float32Array;
/** The red, green and blue of a 0xAARRGGBB pixel over 255. */
export declare function colorFromPixel(argb: number): Float32Array;
/** 0x00RRGGBB, each component clamped to 0..1 first. */
export declare function colorToPixel(color: Color): number;
/** 255 x each component, truncated toward zero, not clamped. */
export declare function colorToInts(color: Color): [number, number, number];
/** The low 8 bits of 255 x each component, truncated. */
export declare function colorToBytes(color: Color): Uint8Array;

/** The prime factors of n (0..2^64 - 1) with multiplicity, smallest first. */
export declare function primeFactors(n: bigint | number): bigint[];
/** Every divisor of n in increasing order; [] for 0. */
export declare function divisors(n: bigint | number): bigint[];
/** True when n is prime. */
export declare function isPrime(n: bigint | number): boolean;

/** The layout options draw() takes (the keys of DrawOptions but color), as the module lists the font library's table. */
export declare const textOptions: readonly string[];

/** The options of measure(): those of the layout that change its size. */
export interface TextOptions {
  /** Wrap width in pixels; 0 (default) does not wrap. */
  wrap?: number;
  /** Break wrapped lines at spaces rather than between any two characters. */
  wordWrap?: boolean;
  /** Height limit in pixels; 0 (default) none. */
  maxHeight?: number;
  /** Character limit; 0 or less (default) none. */
  maxChars?: number;
  /** The code page the text's characters are mapped into ("cp437", "latin1", ...). Without
   * one the text's UTF-16 code units are the codes (their low 8 bits choose the glyph). */
  encoding?: string;
}

export interface DrawOptions extends TextOptions {
  /** Alignment of the lines: "left" (default), "right" or "center". */
  align?: string;
  /** The glyphs' colour: 0xAARRGGBB, "#RRGGBB" or "#AARRGGBB"; default the glyphs' own. */
  color?: number | string;
}

export interface TextSize {
  /** The widest line. */
  width: number;
  /** The block's height. */
  height: number;
  /** Code units laid out. */
  length: number;
}

export interface FontMetrics {
  charh: number;
  maxw: number;
  base: number;
  top: number;
  hspacing: number;
  vspacing: number;
  /** The line pitch, charh + vspacing. */
  height: number;
  stagger: number;
}

export interface ImportOptions {
  /** "psf" (PSF1/PSF2, gzip too) or "hex" (GNU Unifont); told from the bytes when not given. */
  format?: 'psf' | 'hex';
  /** Names the font and stands for the file in messages. */
  name?: string;
  /** The code page of the font's 256 codes; default "latin1". */
  encoding?: string;
}

/** A bitmap font of 256 glyphs. */
export declare class Font {
  private constructor();
  /** A font from the bytes of an .ift file (at most 64 MiB). */
  static load(bytes: ArrayBufferView | ArrayBuffer): Font;
  /** A console font from its bytes (at most 64 MiB). */
  static import(bytes: ArrayBufferView | ArrayBuffer, options?: ImportOptions): Font;
  /** The game's built-in font. */
  static builtin(): Font;
  readonly name: string;
  readonly author: string;
  readonly metrics: FontMetrics;
  /** The 256 advance widths. */
  readonly widths: Int32Array;
  /** Lays text out without drawing. */
  measure(text: string, options?: TextOptions): TextSize;
  /** Draws text into image with its top-left at (x, y); only the glyphs' cells are touched. */
  draw(image: Image, text: string, x?: number, y?: number, options?: DrawOptions): TextSize;
  /** Releases the font now (otherwise when it is collected). */
  free(): void;
  [Symbol.dispose](): void;
}
