// The declarations of tessavo as a TypeScript program uses them: this must compile under
// --strict, and the lines marked @ts-expect-error must not (a declaration that lets them
// through is too loose).
import {
  Image, composite, compositePixel, convert, components, models, blendModes, Font, primeFactors, divisors, isPrime,
  colorToPixel, colorFromInts, onMemoryGrowth, reserve, simd, type ColorModel, type TextSize,
} from 'tessavo';
import * as core from 'tessavo/core';

const a: Image = new Image(4, 4);
const b = Image.from(new Uint8ClampedArray(64), 4, 4);
const same: Image = composite(a, b, 'multiply', { x: 1, y: 2, opacity: 128, flags: 'rgb' });
const px: number = compositePixel(0xff000000, 0xffffffff, 'screen', { flags: 7 }) +
  compositePixel(0, 0, 'soft-light', { op: 'source-atop', premultiplied: true, opacity: 200 });
composite(a, b, 'hue', { layers: true, x: 1 });
const view: Uint8ClampedArray = same.data;
const model: ColorModel = models[0];
const lab: Float32Array = convert(new Float32Array(3), 'rgb', 'lab');
const n: number = components('cmyk') + blendModes.length + px + view.length + lab.length + (simd ? 1 : 0) + model.length;
const factors: bigint[] = primeFactors(12n);
const ds: bigint[] = divisors(12);
const prime: boolean = isPrime(97n);
const rgb: Float32Array = colorFromInts(1, 2, 3);
const packed: number = colorToPixel(rgb);
const font = Font.builtin();
const size: TextSize = font.draw(a, 'text', 0, 0, { color: '#ff0000', align: 'center', wrap: 40, wordWrap: true });
const measured: number = font.measure('x', { encoding: 'cp437' }).width + size.height + font.metrics.height + font.widths[65];
const stop: () => void = onMemoryGrowth((buffer: ArrayBuffer) => buffer.byteLength);
reserve(1 << 20);
stop();
a.free();
font.free();
const coreImage: core.Image = new core.Image(2, 2);
core.composite(coreImage, coreImage, 'screen', { op: 'xor' });
const coreFonts: boolean = core.fonts;
export const used = [coreFonts, n, factors, ds, prime, packed, measured];

// @ts-expect-error models are the ten names only
convert(new Float32Array(3), 'rgb', 'hsi');
// @ts-expect-error composite takes Images, not ImageData
composite(b.toImageData(), b);
// @ts-expect-error layers is a flag
composite(a, b, 'hue', { layers: 'yes' });
// @ts-expect-error tessavo/core has no fonts
core.Font.builtin();
// @ts-expect-error measure takes no alignment
font.measure('x', { align: 'left' });
// @ts-expect-error Font has no public constructor
new Font();
