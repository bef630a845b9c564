// Instruction-set choice of the vector paths (the bulk compositing loops and the span forms
// of the colour conversions). They use AVX2 where the processor has it, else the baseline
// instruction set; both give the same bits. Tests and benchmarks may pin the baseline.
#pragma once

namespace pixel {

// While on, the vector paths use the baseline instruction set even where AVX2 is present.
void usebaselineonly(bool on);
// True when the vector paths currently use AVX2.
bool usingavx2();

}  // namespace pixel
