/*
 * Keeps a byte vector in memory behind the IBStream calls. One cursor, at, is shared by read,
 * write, seek and tell. Writes may grow the vector, while reads and seeks stay inside it. The
 * optional callback runs the first time a read returns no bytes and is then dropped.
 */
#pragma once

// The bytes of a saved state as the stream a host hands to getState and setState. A restore reads the stream to
// its end before it takes the state in, so the end of reading tells the host that the restore is under way.

#include "tests/plain_host/ComObject.h"

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace vantik::plain_host {

class StateStream : public ComObject<Steinberg::IBStream> {
public:
    StateStream() = default;
    explicit StateStream(std::vector<char> state, std::function<void()> readToEnd = {})
        : bytes(std::move(state)), onReadToEnd(std::move(readToEnd))
    {}

    // Example: with 10 bytes, at = 8 and count = 4, n = clamp(2, 0, 4) = 2. A negative count reads
    // nothing. The end shows only as done = 0, because the result is always kResultTrue.
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        const auto n = (Steinberg::int32) std::clamp<Steinberg::int64>((Steinberg::int64) bytes.size() - at, 0,
                                                                       std::max(0, count));
        std::memcpy(buffer, bytes.data() + at, (size_t) n);
        at += n;
        if (done != nullptr)
            *done = n;
        // Clearing the callback makes it run at most once, even if the reader keeps reading past
        // the end.
        if (n == 0 && onReadToEnd) {
            onReadToEnd();
            onReadToEnd = nullptr;
        }
        return Steinberg::kResultTrue;
    }
    // Overwrites from the cursor and grows the buffer as needed. Example: size 10, at = 8, count 4
    // resizes to 12.
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        const auto n = std::max(0, count);
        bytes.resize(std::max(bytes.size(), (size_t) (at + n)));
        std::memcpy(bytes.data() + at, buffer, (size_t) n);
        at += n;
        if (done != nullptr)
            *done = n;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 position, Steinberg::int32 mode,
                                       Steinberg::int64* result) override
    {
        // Any mode other than current or end counts from the start. The target is clamped into
        // 0..size, so seeking past the end stops at the end.
        const Steinberg::int64 base = mode == kIBSeekCur   ? at
                                      : mode == kIBSeekEnd ? (Steinberg::int64) bytes.size()
                                                           : 0;
        at = std::clamp<Steinberg::int64>(base + position, 0, (Steinberg::int64) bytes.size());
        if (result != nullptr)
            *result = at;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* position) override
    {
        if (position != nullptr)
            *position = at;
        return Steinberg::kResultTrue;
    }

    // The whole buffer, whatever the cursor position.
    const std::vector<char>& data() const { return bytes; }

private:
    std::vector<char> bytes;
    Steinberg::int64 at = 0;
    std::function<void()> onReadToEnd;
};

}  // namespace vantik::plain_host
