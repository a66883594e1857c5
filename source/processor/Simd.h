#pragma once

// The vector instruction sets the meters use. SSE2 is part of every x86-64
// processor. AVX is compiled into single functions (ORVANE_AVX_FUNCTION) that run
// only after the processor has reported it; they are compiled without FMA, so
// every lane rounds exactly as the scalar code does.
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
 #include <immintrin.h>
 #define ORVANE_HAS_SSE2 1
#else
 #define ORVANE_HAS_SSE2 0
#endif

#if ORVANE_HAS_SSE2 && defined(__GNUC__)
 #define ORVANE_HAS_AVX 1
 #define ORVANE_AVX_FUNCTION __attribute__ ((target ("avx")))
#else
 #define ORVANE_HAS_AVX 0
#endif
