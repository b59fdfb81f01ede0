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
// Slots beyond the active count start from a zero state and feed nothing
// that is read.
template <std::size_t numVectors>
struct AllPassPipeline
{
    static constexpr int vectors = static_cast<int> (numVectors);
    static constexpr std::size_t numSlots = 4 * numVectors;
    static constexpr int slots = static_cast<int> (numSlots);

    __m128 b0[numVectors], b1[numVectors], b2[numVectors], a1[numVectors], a2[numVectors];
    __m128 s1[numVectors], s2[numVectors];
    __m128 y[numVectors];
    // Masked steps: a slot works at steps [firstStep, endStep) and keeps its state otherwise.
    __m128i firstStep[numVectors], endStep[numVectors];
    int outputLane = 0;
    int blockLength = 0;

    // coefficients: b0, b1, b2, a1, a2 of every section, each a row of slots
    // floats, 16-byte aligned.
    void load (const float (*coefficients)[12], const AllPassSection* sections, int numActive, int numSamples) noexcept
    {
        static_assert (slots <= 12, "the coefficient rows hold twelve sections");

        // States built in registers: scalar stores read back as one vector would stall store forwarding.
        const auto state = [sections, numActive] (int first, float AllPassSection::*member) {
            const auto at = [&] (int k) { return k < numActive ? sections[k].*member : 0.0f; };
            return _mm_setr_ps (at (first), at (first + 1), at (first + 2), at (first + 3));
        };

        for (int v = 0; v < vectors; ++v)
        {
            b0[v] = _mm_load_ps (&coefficients[0][4 * v]);
            b1[v] = _mm_load_ps (&coefficients[1][4 * v]);
            b2[v] = _mm_load_ps (&coefficients[2][4 * v]);
            a1[v] = _mm_load_ps (&coefficients[3][4 * v]);
            a2[v] = _mm_load_ps (&coefficients[4][4 * v]);
            s1[v] = state (4 * v, &AllPassSection::s1);
            s2[v] = state (4 * v, &AllPassSection::s2);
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
            y[v] = update (v, x[v]);
    }

    // One of the first steps of a block that is longer than the pipeline:
    // slots whose first sample has not arrived keep their state.
    inline void stepStarting (float input, int t) noexcept
    {
        __m128 x[numVectors];
        shiftIn (input, x);

        const __m128i stepNext = _mm_set1_epi32 (t + 1);

        for (int v = 0; v < vectors; ++v)
        {
            if (t < 4 * v)
                continue;

            const __m128 working = _mm_castsi128_ps (_mm_cmpgt_epi32 (stepNext, firstStep[v]));
            const __m128 keep1 = s1[v], keep2 = s2[v];
            y[v] = update (v, x[v]);
            s1[v] = _mm_or_ps (_mm_and_ps (working, s1[v]), _mm_andnot_ps (working, keep1));
            s2[v] = _mm_or_ps (_mm_and_ps (working, s2[v]), _mm_andnot_ps (working, keep2));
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
            const __m128 keep1 = s1[v], keep2 = s2[v];
            y[v] = update (v, x[v]);
            s1[v] = _mm_or_ps (_mm_and_ps (working, s1[v]), _mm_andnot_ps (working, keep1));
            s2[v] = _mm_or_ps (_mm_and_ps (working, s2[v]), _mm_andnot_ps (working, keep2));
        }
    }

    // The steps after the last input, up to the last active section's last
    // sample, each output handed to sink (step, sample); then the states go
    // back into the sections. Needs every slot to have started (blockLength >
    // numActive - 1). Finished slots run on unmasked and only feed finished
    // ones; the states are snapshotted every step instead, and slot k's final
    // state is the one of the step after its last sample.
    template <typename Sink>
    inline void drainInto (AllPassSection* sections, int numActive, Sink&& sink) noexcept
    {
        const int lag = numActive - 1;
        const int n = blockLength;
        alignas (16) float snap1[numSlots][numSlots], snap2[numSlots][numSlots];

        for (int t = n; t < n + lag; ++t)
        {
            __m128 x[numVectors];
            shiftIn (0.0f, x);

            for (int v = 0; v < vectors; ++v)
            {
                _mm_store_ps (&snap1[t - n][4 * v], s1[v]);
                _mm_store_ps (&snap2[t - n][4 * v], s2[v]);

                // Every slot of this vector has finished: it no longer needs to run.
                if (t >= 4 * v + 3 + n)
                    continue;

                y[v] = update (v, x[v]);
            }

            sink (t, output());
        }

        for (int v = 0; v < vectors; ++v)
        {
            _mm_store_ps (&snap1[lag][4 * v], s1[v]);
            _mm_store_ps (&snap2[lag][4 * v], s2[v]);
        }

        for (int k = 0; k < numActive; ++k)
        {
            sections[k].s1 = snap1[k][k];
            sections[k].s2 = snap2[k][k];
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
    // The section's own operations, four lanes at once.
    inline __m128 update (int v, __m128 x) noexcept
    {
        const __m128 out = _mm_add_ps (_mm_mul_ps (x, b0[v]), s1[v]);
        s1[v] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1[v]), _mm_mul_ps (out, a1[v])), s2[v]);
        s2[v] = _mm_sub_ps (_mm_mul_ps (x, b2[v]), _mm_mul_ps (out, a2[v]));
        return out;
    }

    // Each slot takes its left neighbour's previous output; slot 0 takes the new sample.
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
