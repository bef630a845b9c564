// Instruction-set choice of the vector paths (the bulk compositing loops and the span forms
// of the colour conversions). They use the best the processor offers (AVX-512 with its
// byte and word instructions, AVX2, else the baseline instruction set); every variant gives
// the same bits. Tests and benchmarks may cap the choice.
//
// The processor is examined in one place (supportedvector); every vector path chooses
// through vectorlevel(), so all of them agree on what runs.
#pragma once

namespace pixel {

enum class VectorLevel { baseline, avx2, avx512 };

// Caps the instruction set the vector paths may use; avx512 (the default) means no cap.
// Safe to call while other threads composite (they see the old or the new cap).
void capvector(VectorLevel level);
// The best level the processor offers within the cap.
VectorLevel vectorlevel();
// The best level both the processor and this build offer, ignoring the cap (the build
// carries the AVX2 and AVX-512 variants on x86-64 with GCC only; elsewhere baseline).
VectorLevel supportedvector();

}  // namespace pixel
