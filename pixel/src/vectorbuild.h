// Which instruction-set variants this build compiles: the AVX2 and AVX-512 variants need
// GCC's target pragmas on x86-64; elsewhere only the baseline is built.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PIXEL_X86_VARIANTS 1
#endif
