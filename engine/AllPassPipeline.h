#pragma once

#include "AllPassSection.h"

#include <cstddef>
#include <emmintrin.h>

// The active sections of the cascade run as a pipeline over the samples.
// Slot k (lane k % 4 of vector k / 4) holds section k; at step t it works on
// sample t - k, taking as input what slot k - 1 produced at step t - 1. Every
// lane performs its own section's operations in the section's order, so the
// samples are exactly those of running the sections one after another over
// the block, but the sections' feedback chains overlap instead of queueing.
// Slots beyond the active count have zero coefficients and are never read.
template <std::size_t numVectors>
struct AllPassPipeline
{
    static constexpr std::size_t numSlots = 4 * numVectors;
    static constexpr int vectors = static_cast<int> (numVectors);
    static constexpr int slots = static_cast<int> (numSlots);

    __m128 b0[numVectors], b1[numVectors], b2[numVectors], a1[numVectors], a2[numVectors];
    __m128 s1[numVectors], s2[numVectors];
    __m128 y[numVectors];
    // Masked steps: a slot works at steps [firstStep, endStep) and keeps its state otherwise.
    __m128i firstStep[numVectors], endStep[numVectors];
    int outputLane = 0;
    int blockLength = 0;

    void load (const AllPassSection* sections, int numActive, int numSamples) noexcept
    {
        alignas (16) float c[7][numSlots];

        for (int k = 0; k < slots; ++k)
        {
            const bool live = k < numActive;
            c[0][k] = live ? sections[k].b0 : 0.0f;
            c[1][k] = live ? sections[k].b1 : 0.0f;
            c[2][k] = live ? sections[k].b2 : 0.0f;
            c[3][k] = live ? sections[k].a1 : 0.0f;
            c[4][k] = live ? sections[k].a2 : 0.0f;
            c[5][k] = live ? sections[k].s1 : 0.0f;
            c[6][k] = live ? sections[k].s2 : 0.0f;
        }

        for (int v = 0; v < vectors; ++v)
        {
            b0[v] = _mm_load_ps (&c[0][4 * v]);
            b1[v] = _mm_load_ps (&c[1][4 * v]);
            b2[v] = _mm_load_ps (&c[2][4 * v]);
            a1[v] = _mm_load_ps (&c[3][4 * v]);
            a2[v] = _mm_load_ps (&c[4][4 * v]);
            s1[v] = _mm_load_ps (&c[5][4 * v]);
            s2[v] = _mm_load_ps (&c[6][4 * v]);
            y[v] = _mm_setzero_ps();
            firstStep[v] = _mm_setr_epi32 (4 * v, 4 * v + 1, 4 * v + 2, 4 * v + 3);
            endStep[v] = _mm_add_epi32 (firstStep[v], _mm_set1_epi32 (numSamples));
        }

        outputLane = (numActive - 1) & 3;
        blockLength = numSamples;
    }

    void store (AllPassSection* sections, int numActive) const noexcept
    {
        alignas (16) float t1[numSlots], t2[numSlots];

        for (int v = 0; v < vectors; ++v)
        {
            _mm_store_ps (&t1[4 * v], s1[v]);
            _mm_store_ps (&t2[4 * v], s2[v]);
        }

        for (int k = 0; k < numActive && k < slots; ++k)
        {
            sections[k].s1 = t1[k];
            sections[k].s2 = t2[k];
        }
    }

    // One step in which every slot works.
    inline void step (float input) noexcept
    {
        __m128 x[numVectors];
        shiftIn (input, x);

        for (int v = 0; v < vectors; ++v)
        {
            const __m128 out = _mm_add_ps (_mm_mul_ps (x[v], b0[v]), s1[v]);
            s1[v] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x[v], b1[v]), _mm_mul_ps (out, a1[v])), s2[v]);
            s2[v] = _mm_sub_ps (_mm_mul_ps (x[v], b2[v]), _mm_mul_ps (out, a2[v]));
            y[v] = out;
        }
    }

    // One step at the start or end of a block, where some slots have no sample yet or any more.
    inline void stepMasked (float input, int t) noexcept
    {
        __m128 x[numVectors];
        shiftIn (input, x);

        const __m128i stepNow = _mm_set1_epi32 (t);
        const __m128i stepNext = _mm_set1_epi32 (t + 1);

        for (int v = 0; v < vectors; ++v)
        {
            // A vector none of whose slots works at this step is skipped: its
            // output only ever feeds slots that do not work either.
            if (t < 4 * v || t >= 4 * v + 3 + blockLength)
                continue;

            const __m128 working = _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (stepNext, firstStep[v]),
                                                                    _mm_cmpgt_epi32 (endStep[v], stepNow)));
            const __m128 out = _mm_add_ps (_mm_mul_ps (x[v], b0[v]), s1[v]);
            const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x[v], b1[v]), _mm_mul_ps (out, a1[v])), s2[v]);
            const __m128 n2 = _mm_sub_ps (_mm_mul_ps (x[v], b2[v]), _mm_mul_ps (out, a2[v]));
            s1[v] = _mm_or_ps (_mm_and_ps (working, n1), _mm_andnot_ps (working, s1[v]));
            s2[v] = _mm_or_ps (_mm_and_ps (working, n2), _mm_andnot_ps (working, s2[v]));
            y[v] = out;
        }
    }

    // The last active section's output of the latest step.
    inline float output() const noexcept
    {
        alignas (16) float v[4];
        _mm_store_ps (v, y[numVectors - 1]);
        return v[outputLane];
    }

private:
    // Each slot's input is its left neighbour's previous output; slot 0 takes the new sample.
    inline void shiftIn (float input, __m128 (&x)[numVectors]) const noexcept
    {
        __m128 rotated[numVectors];
        for (int v = 0; v < vectors; ++v)
            rotated[v] = _mm_shuffle_ps (y[v], y[v], _MM_SHUFFLE (2, 1, 0, 3));

        x[0] = _mm_move_ss (rotated[0], _mm_set_ss (input));
        for (int v = 1; v < vectors; ++v)
            x[v] = _mm_move_ss (rotated[v], rotated[v - 1]);
    }
};
