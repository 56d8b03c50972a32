// The gain pass's arithmetic on a block of sixteen columns (the `Block` of BlockColumns in
// GainColumnSweep.h), written once over an instruction set's lane operations `V` (LanesSse2.h,
// LanesAvx2.h): slopes and sums in 32-bit lanes, the emit, and the packs to bytes.
//
// In an anonymous namespace, as GainColumnSweep.h is: each level's file compiles its own copy.
// Its kernels are always inlined into the loops that run them (VectorPasses.h says why).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/FixedPoint.h"
#include "blur/GainColumnSweep.h"

namespace lls {
namespace {

// Sixteen columns as kBlockVectors vectors of 32-bit lanes. Block words: the sixteen slopes, then
// the sixteen sums, in column order.
template <class V>
struct GainBlockLanes {
  using Vector = typename V::Vector;
  // The gain in every lane.
  struct Gain {
    explicit Gain(int32_t scalar) : lanes(V::Broadcast32(scalar)) {}
    Vector lanes;
  };

  static constexpr size_t kBlockVectors = size_t{kBlockColumns} / V::kLanes32;
  // Samples a 16-byte load of the intermediate row holds, and the vectors they widen into.
  static constexpr size_t kLoadSamples = 8;
  static constexpr size_t kLoadVectors = kLoadSamples / V::kLanes32;

  struct Accumulators {
    Vector slope[kBlockVectors];
    Vector sum[kBlockVectors];
  };

  [[gnu::always_inline]] static void CoastSteps(Accumulators& accumulators, uint32_t times) {
    const Vector common = V::Broadcast32(static_cast<int32_t>(times));
    for (size_t q = 0; q < kBlockVectors; ++q) {
      accumulators.sum[q] = V::Add32(accumulators.sum[q], V::MulLow32ByCommon(accumulators.slope[q], common));
    }
  }

  [[gnu::always_inline]] static Accumulators LoadBlock(const uint32_t* block) {
    Accumulators accumulators;
    for (size_t q = 0; q < kBlockVectors; ++q) {
      accumulators.slope[q] = V::Load(block + V::kLanes32 * q);
      accumulators.sum[q] = V::Load(block + kBlockColumns + V::kLanes32 * q);
    }
    return accumulators;
  }

  [[gnu::always_inline]] static void StoreBlock(uint32_t* block, const Accumulators& accumulators) {
    for (size_t q = 0; q < kBlockVectors; ++q) {
      V::Store(block + V::kLanes32 * q, accumulators.slope[q]);
      V::Store(block + kBlockColumns + V::kLanes32 * q, accumulators.sum[q]);
    }
  }

  // One step of the sixteen columns from j: slope gains the inside taps, sum gains slope. Samples are
  // zero-extended to 32 bits before the centre is doubled: twice a 16-bit sample needs 17.
  template <unsigned kTaps>
  [[gnu::always_inline]] static void Advance(const RowStep& rows, int32_t j, Accumulators& accumulators) {
    for (size_t load = 0; load < size_t{kBlockColumns} / kLoadSamples; ++load) {
      const ptrdiff_t column = j + static_cast<ptrdiff_t>(kLoadSamples * load);
      Vector* slope = accumulators.slope + kLoadVectors * load;
      Vector* sum = accumulators.sum + kLoadVectors * load;
      Vector samples[kLoadVectors];
      if constexpr ((kTaps & kEnteringTap) != 0) {
        V::Widen16To32(rows.entering + column, samples);
        for (size_t k = 0; k < kLoadVectors; ++k) {
          slope[k] = V::Add32(slope[k], samples[k]);
        }
      }
      if constexpr ((kTaps & kCentreTap) != 0) {
        V::Widen16To32(rows.centre + column, samples);
        for (size_t k = 0; k < kLoadVectors; ++k) {
          slope[k] = V::Sub32(slope[k], V::Add32(samples[k], samples[k]));
        }
      }
      if constexpr ((kTaps & kLeavingTap) != 0) {
        V::Widen16To32(rows.leaving + column, samples);
        for (size_t k = 0; k < kLoadVectors; ++k) {
          slope[k] = V::Add32(slope[k], samples[k]);
        }
      }
      for (size_t k = 0; k < kLoadVectors; ++k) {
        sum[k] = V::Add32(sum[k], slope[k]);
      }
    }
  }

  // Sixteen destination samples, held to 0 ... 255 by the packs' saturation: two packs of the four
  // vectors of emits (two vectors packed with themselves where the block is two), put in order.
  template <bool kStream>
  [[gnu::always_inline]] static void EmitRow(uint8_t* output, const Accumulators& accumulators, const Gain& gain) {
    static_assert(kBlockVectors == 2 || kBlockVectors == 4, "a block packs from two or four vectors");
    const Vector low = V::Pack32To16(Emit(accumulators.sum[0], gain), Emit(accumulators.sum[1], gain));
    Vector high = low;
    if constexpr (kBlockVectors == 4) {
      high = V::Pack32To16(Emit(accumulators.sum[2], gain), Emit(accumulators.sum[3], gain));
    }
    const Vector bytes = V::InLaneOrder(V::Pack16To8(low, high));
    constexpr int kRowSlices = static_cast<int>(kBlockColumns / V::kSliceBytes);
    if constexpr (kStream) {
      V::template StreamSlices<kRowSlices>(output, V::kSliceBytes, bytes);
    } else {
      V::template StoreSlices<kRowSlices>(output, V::kSliceBytes, bytes);
    }
  }

  // The same samples as EmitRow into the first bytes of sixteen 4-byte pixels: each emit held to 255
  // (every emit is 0 or more, VectorGainFits), so that it is the pixel's low byte in its little-endian
  // 32-bit lane, and the byte merge keeps the three colour bytes. Frame rows are never streamed.
  [[gnu::always_inline]] static void EmitPixels(uint8_t* pixels, const Accumulators& accumulators, const Gain& gain) {
    for (size_t q = 0; q < kBlockVectors; ++q) {
      const Vector alpha = V::Min32(Emit(accumulators.sum[q], gain), V::Broadcast32(kSampleMax));
      uint8_t* to = pixels + sizeof(Vector) * q;
      V::Store(to, V::MergeUpperBytes(V::Load(to), alpha));
    }
  }

  static void Fence() { V::Fence(); }
  static constexpr uintptr_t kStreamAlignment = V::kStreamAlignment;

  // EmitSample in each lane: the same wrap-around product and rounding; the packs or the minimum hold
  // the value to 255 (VectorGainFits).
  [[gnu::always_inline]] static Vector Emit(Vector sum, const Gain& gain) {
    const Vector whole = V::template ShiftRightSigned32<kFixed8FractionBits>(sum);
    const Vector rounded = V::Add32(V::MulLow32ByCommon(whole, gain.lanes), V::Broadcast32(kGainRoundingHalf));
    return V::template ShiftRightSigned32<kGainFractionBits>(rounded);
  }
};

}  // namespace
}  // namespace lls
