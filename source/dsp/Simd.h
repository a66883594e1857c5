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

namespace ov
{

/** While it lives, the processor's vector unit flushes results and inputs too small
    to be normal to zero, as a host's audio thread does: the meters' filters then
    never slow down on a decaying tail, and every caller gets the same numbers. */
class ScopedNoDenormals
{
public:
#if ORVANE_HAS_SSE2
    ScopedNoDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | flushAndDenormalsAreZero); }
    ~ScopedNoDenormals() { _mm_setcsr (saved); }
#else
    ScopedNoDenormals() noexcept = default;
#endif
    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;

private:
#if ORVANE_HAS_SSE2
    static constexpr unsigned int flushAndDenormalsAreZero = 0x8040; // FTZ and DAZ
    unsigned int saved;
#endif
};

} // namespace ov
