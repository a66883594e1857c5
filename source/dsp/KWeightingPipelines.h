#pragma once

#include "Loudness.h"

namespace ov
{

// The loudness meter's two filter stages run one after the other for each sample,
// so half of a vector is idle while the other half waits. These versions run the
// shelf of one sample and the high pass of the sample before it in the same vector
// (the stages of neighbouring samples do not depend on each other), and are used
// where the true-peak meter runs the loudness pass inside its own loop. They fit
// Loudness::Pass: a sample's squares come out one call late, the first call after
// a flush only fills the pipeline, and flush() empties it.

#if ORVANE_HAS_SSE2
/** The K-weighting of one channel on two lanes: the shelf of one sample and the
    high pass of the sample before it, as PipelinedKWeighting does for two channels.
    The right channel's filters are not touched. */
class PipelinedMonoKWeighting
{
public:
    PipelinedMonoKWeighting (const Biquad* shelf, const Biquad* highPass) noexcept
        : stages (shelf[0], highPass[0])
    {
    }

    inline double squares (float left, float) noexcept
    {
        const __m128d x = _mm_set_sd ((double) left);

        if (! primed)
        {
            // Only the shelf has an input yet: the high pass keeps its memory.
            const __m128d z1Before = stages.z1, z2Before = stages.z2;
            shelved = stages.process (x);
            stages.z1 = _mm_move_sd (z1Before, stages.z1);
            stages.z2 = _mm_move_sd (z2Before, stages.z2);
            primed = true;
            return 0.0;
        }

        shelved = stages.process (_mm_unpacklo_pd (x, shelved));
        const double w = _mm_cvtsd_f64 (_mm_unpackhi_pd (shelved, shelved));
        return w * w;
    }

    inline double flush() noexcept
    {
        if (! primed)
            return 0.0;

        // Only the high pass has an input: the shelf keeps its memory.
        const __m128d z1Before = stages.z1, z2Before = stages.z2;
        const __m128d y = stages.process (_mm_unpacklo_pd (_mm_setzero_pd(), shelved));
        stages.z1 = _mm_move_sd (stages.z1, z1Before);
        stages.z2 = _mm_move_sd (stages.z2, z2Before);
        primed = false;
        const double w = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
        return w * w;
    }

    /** Call after flush(), when nothing is held back. */
    void storeState (Biquad* shelf, Biquad* highPass) const noexcept
    {
        stages.storeState (shelf[0], highPass[0]);
    }

private:
    BiquadPair stages; // shelf in the low lane, high pass in the high lane
    __m128d shelved = _mm_setzero_pd(); // low lane: the shelf's output waiting for the high pass
    bool primed = false;
};
#endif

#if ORVANE_HAS_AVX
/** The K-weighting of both channels on four lanes, for the AVX kernel: the two
    shelves of one sample (left, right) and the two high passes of the sample
    before it. Each lane does exactly the arithmetic of Biquad::process, so the
    results are those of four scalar filters, with half the vector operations of
    running the two stages one after the other. A sample's squares come out one
    call late; the first call after a flush only fills the pipeline. */
class PipelinedKWeighting
{
public:
    ORVANE_AVX_FUNCTION PipelinedKWeighting (const Biquad* shelf, const Biquad* highPass) noexcept
        : b0 (_mm256_set_pd (highPass[1].b0, highPass[0].b0, shelf[1].b0, shelf[0].b0)),
          b1 (_mm256_set_pd (highPass[1].b1, highPass[0].b1, shelf[1].b1, shelf[0].b1)),
          b2 (_mm256_set_pd (highPass[1].b2, highPass[0].b2, shelf[1].b2, shelf[0].b2)),
          a1 (_mm256_set_pd (highPass[1].a1, highPass[0].a1, shelf[1].a1, shelf[0].a1)),
          a2 (_mm256_set_pd (highPass[1].a2, highPass[0].a2, shelf[1].a2, shelf[0].a2)),
          z1 (_mm256_set_pd (highPass[1].z1, highPass[0].z1, shelf[1].z1, shelf[0].z1)),
          z2 (_mm256_set_pd (highPass[1].z2, highPass[0].z2, shelf[1].z2, shelf[0].z2))
    {
    }

    ORVANE_AVX_FUNCTION inline double squares (float left, float right) noexcept
    {
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));

        if (! primed)
        {
            // Only the shelves have an input yet: the high passes keep their memory.
            const __m256d z1Before = z1, z2Before = z2;
            shelved = _mm256_castpd256_pd128 (step (_mm256_insertf128_pd (_mm256_castpd128_pd256 (x), _mm_setzero_pd(), 1)));
            z1 = _mm256_blend_pd (z1, z1Before, 0b1100);
            z2 = _mm256_blend_pd (z2, z2Before, 0b1100);
            primed = true;
            return 0.0;
        }

        const __m256d y = step (_mm256_insertf128_pd (_mm256_castpd128_pd256 (x), shelved, 1));
        shelved = _mm256_castpd256_pd128 (y);
        return sumOfSquares (_mm256_extractf128_pd (y, 1));
    }

    ORVANE_AVX_FUNCTION inline double flush() noexcept
    {
        if (! primed)
            return 0.0;

        // Only the high passes have an input: the shelves keep their memory.
        const __m256d z1Before = z1, z2Before = z2;
        const __m256d y = step (_mm256_insertf128_pd (_mm256_setzero_pd(), shelved, 1));
        z1 = _mm256_blend_pd (z1, z1Before, 0b0011);
        z2 = _mm256_blend_pd (z2, z2Before, 0b0011);
        primed = false;
        return sumOfSquares (_mm256_extractf128_pd (y, 1));
    }

    /** Call after flush(), when nothing is held back. */
    ORVANE_AVX_FUNCTION void storeState (Biquad* shelf, Biquad* highPass) const noexcept
    {
        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, z1);
        shelf[0].z1 = lanes[0], shelf[1].z1 = lanes[1], highPass[0].z1 = lanes[2], highPass[1].z1 = lanes[3];
        _mm256_store_pd (lanes, z2);
        shelf[0].z2 = lanes[0], shelf[1].z2 = lanes[1], highPass[0].z2 = lanes[2], highPass[1].z2 = lanes[3];
    }

private:
    ORVANE_AVX_FUNCTION inline __m256d step (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }

    /** Left square plus right square: the order of the scalar meter. */
    ORVANE_AVX_FUNCTION static inline double sumOfSquares (__m128d w) noexcept
    {
        const __m128d sq = _mm_mul_pd (w, w);
        return _mm_cvtsd_f64 (_mm_add_sd (sq, _mm_unpackhi_pd (sq, sq)));
    }

    __m256d b0, b1, b2, a1, a2, z1, z2;
    __m128d shelved = _mm_setzero_pd(); // the shelves' output waiting for the high passes
    bool primed = false;
};
#endif

} // namespace ov
