// The extras exchange between writer threads and the audio thread. Built as a plain test, and with
// -DVANTIK_TSAN=ON under ThreadSanitizer, which reports any read of a slot that a writer may be filling.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "patch/Patch.h"
#include "plugin/ExtrasExchange.h"

namespace {

using vantik::PatchExtras;
using Exchange = ExtrasExchange<PatchExtras>;

static_assert(sizeof(PatchExtras) % sizeof(std::uint32_t) == 0);
constexpr std::size_t kWords = sizeof(PatchExtras) / sizeof(std::uint32_t);

// A record whose every 32-bit word holds `stamp`: a record mixed from two publishes shows two stamps.
PatchExtras stamped(std::uint32_t stamp)
{
    PatchExtras record;
    std::uint32_t words[kWords];
    for (auto& w : words)
        w = stamp;
    std::memcpy(&record, words, sizeof record);
    return record;
}

constexpr std::uint32_t kTorn = 0xFFFFFFFFu;  // no record is stamped with it

// The record's stamp, or kTorn when its words disagree.
std::uint32_t stampOf(const PatchExtras& record)
{
    std::uint32_t words[kWords];
    std::memcpy(words, &record, sizeof record);
    for (std::size_t i = 1; i < kWords; ++i)
        if (words[i] != words[0])
            return kTorn;
    return words[0];
}

TEST(ExtrasExchange, ReaderSeesTheLatestWholeRecord)
{
    Exchange exchange(stamped(1));
    EXPECT_EQ(stampOf(exchange.acquire()), 1u);
    EXPECT_EQ(stampOf(exchange.read()), 1u);

    exchange.publish(stamped(2));
    exchange.publish(stamped(3));
    EXPECT_EQ(stampOf(exchange.read()), 3u) << "writers read back what was published last";
    EXPECT_EQ(stampOf(exchange.acquire()), 3u) << "the reader skips straight to the newest record";
    EXPECT_EQ(stampOf(exchange.acquire()), 3u) << "and keeps it while nothing new arrives";

    // Many publishes between two acquires: never an older one, never a mixture.
    for (std::uint32_t s = 4; s <= 40; ++s)
        exchange.publish(stamped(s));
    EXPECT_EQ(stampOf(exchange.acquire()), 40u);
    exchange.publish(stamped(41));
    EXPECT_EQ(stampOf(exchange.acquire()), 41u);
}

TEST(ExtrasExchange, TwoWritersAndAReaderNeverSeeAMixedRecord)
{
    // Writer 0 publishes odd stamps, writer 1 even ones, each rising; the reader copies the record it acquires,
    // as the audio thread does, and checks it is whole and never older than one it has already seen.
    constexpr std::uint32_t kPublishesPerWriter = 20000;
    Exchange exchange(stamped(0));
    std::atomic<int> writersRunning{2};
    std::atomic<bool> start{false};

    auto writer = [&](std::uint32_t parity) {
        while (!start.load())
            std::this_thread::yield();
        for (std::uint32_t i = 1; i <= kPublishesPerWriter; ++i) {
            exchange.publish(stamped(2 * i + parity));
            if (i % 64 == 0) {
                // Editors read, edit and publish; their reads go through the writer side.
                EXPECT_NE(stampOf(exchange.read()), kTorn);
            }
        }
        writersRunning.fetch_sub(1);
    };

    std::uint32_t torn = 0;
    std::uint32_t wentBack = 0;
    std::uint32_t latestSeen[2] = {0, 0};
    std::uint32_t acquires = 0;
    std::thread reader([&] {
        while (!start.load())
            std::this_thread::yield();
        bool last = false;
        while (!last) {
            last = writersRunning.load() == 0;
            const PatchExtras copy = exchange.acquire();
            ++acquires;
            const std::uint32_t s = stampOf(copy);
            if (s == kTorn) {
                ++torn;
                continue;
            }
            const std::uint32_t parity = s % 2;
            if (s < latestSeen[parity])
                ++wentBack;
            latestSeen[parity] = std::max(latestSeen[parity], s);
        }
    });
    std::thread w0(writer, 0u);
    std::thread w1(writer, 1u);
    start.store(true);
    w0.join();
    w1.join();
    reader.join();

    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(wentBack, 0u);
    EXPECT_GT(acquires, 0u);
    // After both writers are done, the reader's last acquire was the very last record published.
    const std::uint32_t finalStamp = stampOf(exchange.acquire());
    EXPECT_TRUE(finalStamp == 2 * kPublishesPerWriter || finalStamp == 2 * kPublishesPerWriter + 1) << finalStamp;
    EXPECT_EQ(finalStamp, stampOf(exchange.read()));
}

}  // namespace
