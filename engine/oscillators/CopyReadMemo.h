#pragma once

// What readTableCopies works out from the copies' frequencies alone, kept for the frequencies last
// asked for: each copy's phase increment and mip level. Without pitch modulation a held voice
// reads at the same frequencies sample after sample, and the same bits in give the same increments
// and levels out, so the divisions and the level search run again only when a frequency moves.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/oscillators/OscState.h"

namespace vantik {

struct CopyReadMemo {
    static constexpr int kGroupLanes = 4;
    static constexpr int kGroups = kUnisonCopies / kGroupLanes;

    struct Group {
        bool kept = false;
        double frequency[kGroupLanes] = {};  // the lanes' copy frequencies (Hz), compared bit for bit
        double sampleRate = 0.0;
        double bandLimit = 0.0;
        double increment[kGroupLanes] = {};
        int level[kGroupLanes] = {};
    };
    Group group[kGroups];
};

// True when f01, f23, sampleRate and bandLimit have the bits the group was kept for.
inline bool copyReadsKept(const CopyReadMemo::Group& g, __m128d f01, __m128d f23, double sampleRate,
                          double bandLimit) noexcept
{
    if (!g.kept || std::memcmp(&g.sampleRate, &sampleRate, sizeof sampleRate) != 0
        || std::memcmp(&g.bandLimit, &bandLimit, sizeof bandLimit) != 0)
        return false;
    const __m128i same01 =
        _mm_cmpeq_epi32(_mm_castpd_si128(f01), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&g.frequency[0])));
    const __m128i same23 =
        _mm_cmpeq_epi32(_mm_castpd_si128(f23), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&g.frequency[2])));
    return _mm_movemask_epi8(_mm_and_si128(same01, same23)) == 0xFFFF;
}

}  // namespace vantik
