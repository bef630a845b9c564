// Type declarations of tessavo/core (core.mjs): tessavo without the fonts, in a smaller
// WebAssembly build. Everything here behaves as in tessavo (tessavo.d.ts documents it); the
// two are separate instances, so an Image of one is not an Image of the other.
export {
  simd, fonts, blendModes, models, onMemoryGrowth, reserve, Image, composite, compositePixel, components, convert,
  colorFromInts, colorFromPixel, colorToPixel, colorToInts, colorToBytes, primeFactors, divisors, isPrime,
} from './tessavo.js';
export type {
  ColorModel, Flags, ImageDataLike, BlendOptions, CompositeOptions, Color,
} from './tessavo.js';
