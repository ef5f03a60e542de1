#pragma once
// The vector instructions the rasterizer's paths use: SSE2 wherever the
// compiler targets it, and 256-bit code compiled for processors that have
// it, taken only when the processor running the program does.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SCRIBOLTA_INK_WIDE 1
#define SCRIBOLTA_WIDE_TARGET __attribute__((target("avx")))
#endif
