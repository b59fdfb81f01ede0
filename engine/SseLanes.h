#pragma once

#include <emmintrin.h>

// The SSE2 operations the all-pass pipeline needs, for four floats or two
// doubles to a vector. Each is one instruction, so the pipeline's code is the
// same whichever precision it runs in.
template <typename Scalar>
struct SseLanes;

template <>
struct SseLanes<float>
{
    using Vector = __m128;
    static constexpr int count = 4;

    static Vector load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, Vector v) noexcept { _mm_store_ps (p, v); }
    static Vector zero() noexcept { return _mm_setzero_ps(); }
    template <typename At>
    static Vector gather (At&& at, int first) noexcept { return _mm_setr_ps (at (first), at (first + 1), at (first + 2), at (first + 3)); }

    static Vector add (Vector a, Vector b) noexcept { return _mm_add_ps (a, b); }
    static Vector sub (Vector a, Vector b) noexcept { return _mm_sub_ps (a, b); }
    static Vector mul (Vector a, Vector b) noexcept { return _mm_mul_ps (a, b); }

    // Lanes whose 32-bit mask words are all set take a, the others b.
    static Vector select (__m128i mask, Vector a, Vector b) noexcept
    {
        const Vector m = _mm_castsi128_ps (mask);
        return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b));
    }

    // Every lane moves up by one; the last comes round to lane 0.
    static Vector rotate (Vector v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 1, 0, 3)); }
    // v with lane 0 taken from `from`.
    static Vector withFirst (Vector v, Vector from) noexcept { return _mm_move_ss (v, from); }
    static Vector first (float x) noexcept { return _mm_set_ss (x); }
};

template <>
struct SseLanes<double>
{
    using Vector = __m128d;
    static constexpr int count = 2;

    static Vector load (const double* p) noexcept { return _mm_load_pd (p); }
    static void store (double* p, Vector v) noexcept { _mm_store_pd (p, v); }
    static Vector zero() noexcept { return _mm_setzero_pd(); }
    template <typename At>
    static Vector gather (At&& at, int first) noexcept { return _mm_setr_pd (at (first), at (first + 1)); }

    static Vector add (Vector a, Vector b) noexcept { return _mm_add_pd (a, b); }
    static Vector sub (Vector a, Vector b) noexcept { return _mm_sub_pd (a, b); }
    static Vector mul (Vector a, Vector b) noexcept { return _mm_mul_pd (a, b); }

    static Vector select (__m128i mask, Vector a, Vector b) noexcept
    {
        const Vector m = _mm_castsi128_pd (mask);
        return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b));
    }

    static Vector rotate (Vector v) noexcept { return _mm_shuffle_pd (v, v, 1); }
    static Vector withFirst (Vector v, Vector from) noexcept { return _mm_move_sd (v, from); }
    // Exact: every float is a double.
    static Vector first (float x) noexcept { return _mm_set_sd (static_cast<double> (x)); }
};
