// The model rows of the bulk path for the avx512 instruction set (see bulkrows.h).
#include "bulkprelude.h"

#ifdef PIXEL_X86_VARIANTS
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,avx2")

namespace pixel::bulk::avx512 {
namespace {
#define PIXEL_VECTOR_BYTES 64
#include "vectorlanes.h"
#include "blockloops.h"
#include "colorlanes.h"
#include "modelbulk.h"
}  // namespace

std::span<const RowEntry> modelrows() { return modelrowset(); }

}  // namespace pixel::bulk::avx512
#pragma GCC pop_options
#endif
