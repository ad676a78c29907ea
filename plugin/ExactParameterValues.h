#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

// The parameter tree keeps every value in its normalised form, and a float that goes to 0..1 and back does
// not always come back as it went in (0.005 returns as 0.004999999). So the processor remembers, per
// parameter, the exact value it last set together with the value the tree stored for it: while the tree still
// holds that value, the exact value is the parameter's value. A host or editor change stores another value,
// and the tree's own value counts again. The comparison needs only the tree's stored value, so a snapshot of
// every parameter reads one atomic per parameter.
class ExactParameterValues {
public:
    explicit ExactParameterValues(int count) : count(count), pins(new std::atomic<std::uint64_t>[(size_t) count])
    {
        for (int i = 0; i < count; ++i)
            pins[(size_t) i].store(kUnpinned, std::memory_order_relaxed);
    }

    int size() const noexcept { return count; }

    // Message thread: row `index` is being set to `exact`, which the tree stores as `stored`.
    void pin(int index, float exact, float stored) noexcept
    {
        pins[(size_t) index].store(pack(exact, stored), std::memory_order_release);
    }

    // Any thread: the exact value when the tree still holds the pinned stored value, else `treeValue`.
    float resolve(int index, float treeValue) const noexcept
    {
        const std::uint64_t packed = pins[(size_t) index].load(std::memory_order_acquire);
        if (packed == kUnpinned)
            return treeValue;
        const std::uint32_t storedBits = (std::uint32_t)(packed >> 32);
        std::uint32_t nowBits;
        std::memcpy(&nowBits, &treeValue, sizeof nowBits);
        if (storedBits != nowBits)
            return treeValue;
        const std::uint32_t exactBits = (std::uint32_t) packed;
        float exact;
        std::memcpy(&exact, &exactBits, sizeof exact);
        return exact;
    }

private:
    // No float pair packs to all ones: its stored half would be a NaN, which the tree never stores.
    static constexpr std::uint64_t kUnpinned = ~std::uint64_t{0};

    static std::uint64_t pack(float exact, float stored) noexcept
    {
        std::uint32_t e, n;
        std::memcpy(&e, &exact, sizeof e);
        std::memcpy(&n, &stored, sizeof n);
        return ((std::uint64_t) n << 32) | e;
    }

    int count;
    std::unique_ptr<std::atomic<std::uint64_t>[]> pins;
};
