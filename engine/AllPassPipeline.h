#pragma once

#include "SseLanes.h"

#include <cstddef>
#include <emmintrin.h>

// The active sections of the cascade run as a pipeline over the samples, in
// the precision of Scalar (float: four lanes to a vector, double: two).
// Slot k (lane k % lanes of vector k / lanes) holds section k; at step t it works on
// sample t - k, taking as input what slot k - 1 produced at step t - 1. Every
// lane performs its own section's operations in the section's order, so the
// samples are exactly those of running the sections one after another over
// the block, but the sections' feedback chains overlap instead of queueing.
// Slots beyond the active count start from a zero state and feed nothing
// that is read.
template <typename Scalar, std::size_t numVectors>
struct AllPassPipeline
{
    using Lanes = SseLanes<Scalar>;
    using Vector = typename Lanes::Vector;
    static constexpr int lanes = Lanes::count;
    static constexpr int vectors = static_cast<int> (numVectors);
    static constexpr std::size_t numSlots = static_cast<std::size_t> (lanes) * numVectors;
    static constexpr int slots = static_cast<int> (numSlots);

    Vector b0[numVectors], b1[numVectors], b2[numVectors], a1[numVectors], a2[numVectors];
    Vector s1[numVectors], s2[numVectors];
    Vector y[numVectors];
    // Masked steps: a slot works at steps [firstStep, endStep) and keeps its
    // state otherwise. One 32-bit word per float lane, two per double lane.
    __m128i firstStep[numVectors], endStep[numVectors];
    int outputLane = 0;
    int blockLength = 0;

    // coefficients: b0, b1, b2, a1, a2 of every section, each a row of slots
    // values, 16-byte aligned. Section: any record with Scalar states s1, s2.
    template <typename Section>
    void load (const Scalar (*coefficients)[12], const Section* sections, int numActive, int numSamples) noexcept
    {
        static_assert (slots <= 12, "the coefficient rows hold twelve sections");

        // States built in registers: scalar stores read back as one vector would stall store forwarding.
        const auto state = [sections, numActive] (int first, Scalar Section::*member) {
            return Lanes::gather ([&] (int k) { return k < numActive ? sections[k].*member : Scalar (0); }, first);
        };

        for (int v = 0; v < vectors; ++v)
        {
            b0[v] = Lanes::load (&coefficients[0][lanes * v]);
            b1[v] = Lanes::load (&coefficients[1][lanes * v]);
            b2[v] = Lanes::load (&coefficients[2][lanes * v]);
            a1[v] = Lanes::load (&coefficients[3][lanes * v]);
            a2[v] = Lanes::load (&coefficients[4][lanes * v]);
            s1[v] = state (lanes * v, &Section::s1);
            s2[v] = state (lanes * v, &Section::s2);
            y[v] = Lanes::zero();
            // The step of each 32-bit word's lane.
            firstStep[v] = _mm_setr_epi32 (lanes * v, lanes * v + lanes / 4, lanes * v + 2 * lanes / 4, lanes * v + 3 * lanes / 4);
            endStep[v] = _mm_add_epi32 (firstStep[v], _mm_set1_epi32 (numSamples));
        }

        outputLane = (numActive - 1) % lanes;
        blockLength = numSamples;
    }

    template <typename Section>
    void store (Section* sections, int numActive) const noexcept
    {
        alignas (16) Scalar t1[numSlots], t2[numSlots];

        for (int v = 0; v < vectors; ++v)
        {
            Lanes::store (&t1[lanes * v], s1[v]);
            Lanes::store (&t2[lanes * v], s2[v]);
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
        Vector x[numVectors];
        shiftIn (input, x);

        for (int v = 0; v < vectors; ++v)
            y[v] = update (v, x[v]);
    }

    // One of the first steps of a block that is longer than the pipeline:
    // slots whose first sample has not arrived keep their state.
    inline void stepStarting (float input, int t) noexcept
    {
        Vector x[numVectors];
        shiftIn (input, x);

        const __m128i stepNext = _mm_set1_epi32 (t + 1);

        for (int v = 0; v < vectors; ++v)
        {
            if (t < lanes * v)
                continue;

            const __m128i working = _mm_cmpgt_epi32 (stepNext, firstStep[v]);
            const Vector keep1 = s1[v], keep2 = s2[v];
            y[v] = update (v, x[v]);
            s1[v] = Lanes::select (working, s1[v], keep1);
            s2[v] = Lanes::select (working, s2[v], keep2);
        }
    }

    // One step at the start or end of a block, where some slots have no sample yet or any more.
    inline void stepMasked (float input, int t) noexcept
    {
        Vector x[numVectors];
        shiftIn (input, x);

        const __m128i stepNow = _mm_set1_epi32 (t);
        const __m128i stepNext = _mm_set1_epi32 (t + 1);

        for (int v = 0; v < vectors; ++v)
        {
            // A vector none of whose slots works at this step is skipped: its
            // output only ever feeds slots that do not work either.
            if (t < lanes * v || t >= lanes * v + lanes - 1 + blockLength)
                continue;

            const __m128i working = _mm_and_si128 (_mm_cmpgt_epi32 (stepNext, firstStep[v]), _mm_cmpgt_epi32 (endStep[v], stepNow));
            const Vector keep1 = s1[v], keep2 = s2[v];
            y[v] = update (v, x[v]);
            s1[v] = Lanes::select (working, s1[v], keep1);
            s2[v] = Lanes::select (working, s2[v], keep2);
        }
    }

    // The steps after the last input, up to the last active section's last
    // sample, each output handed to sink (step, sample); then the states go
    // back into the sections. Needs every slot to have started (blockLength >
    // numActive - 1). Finished slots run on unmasked and only feed finished
    // ones; the states are snapshotted every step instead, and slot k's final
    // state is the one of the step after its last sample.
    template <typename Section, typename Sink>
    inline void drainInto (Section* sections, int numActive, Sink&& sink) noexcept
    {
        const int lag = numActive - 1;
        const int n = blockLength;
        alignas (16) Scalar snap1[numSlots][numSlots], snap2[numSlots][numSlots];

        for (int t = n; t < n + lag; ++t)
        {
            Vector x[numVectors];
            shiftIn (0.0f, x);

            for (int v = 0; v < vectors; ++v)
            {
                Lanes::store (&snap1[t - n][lanes * v], s1[v]);
                Lanes::store (&snap2[t - n][lanes * v], s2[v]);

                // Every slot of this vector has finished: it no longer needs to run.
                if (t >= lanes * v + lanes - 1 + n)
                    continue;

                y[v] = update (v, x[v]);
            }

            sink (t, output());
        }

        for (int v = 0; v < vectors; ++v)
        {
            Lanes::store (&snap1[lag][lanes * v], s1[v]);
            Lanes::store (&snap2[lag][lanes * v], s2[v]);
        }

        for (int k = 0; k < numActive; ++k)
        {
            sections[k].s1 = snap1[k][k];
            sections[k].s2 = snap2[k][k];
        }
    }

    // The last active section's output of the latest step, rounded to float.
    inline float output() const noexcept
    {
        alignas (16) Scalar v[static_cast<std::size_t> (lanes)];
        Lanes::store (v, y[numVectors - 1]);
        return static_cast<float> (v[outputLane]);
    }

private:
    // The section's own operations, every lane at once.
    inline Vector update (int v, Vector x) noexcept
    {
        const Vector out = Lanes::add (Lanes::mul (x, b0[v]), s1[v]);
        s1[v] = Lanes::add (Lanes::sub (Lanes::mul (x, b1[v]), Lanes::mul (out, a1[v])), s2[v]);
        s2[v] = Lanes::sub (Lanes::mul (x, b2[v]), Lanes::mul (out, a2[v]));
        return out;
    }

    // Each slot takes its left neighbour's previous output; slot 0 takes the new sample.
    inline void shiftIn (float input, Vector (&x)[numVectors]) const noexcept
    {
        Vector rotated[numVectors];
        for (int v = 0; v < vectors; ++v)
            rotated[v] = Lanes::rotate (y[v]);

        x[0] = Lanes::withFirst (rotated[0], Lanes::first (input));
        for (int v = 1; v < vectors; ++v)
            x[v] = Lanes::withFirst (rotated[v], rotated[v - 1]);
    }
};
