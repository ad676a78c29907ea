#pragma once

// A fixed-count array on storage aligned beyond what the element type asks for, through the
// standard aligned operator new. The engine keeps its voices here because the wide render kernels
// read their states at 32-byte alignment.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vantik {

template <typename T, std::size_t Alignment = 32>
class AlignedArray {
    static_assert(Alignment >= alignof(T) && (Alignment & (Alignment - 1)) == 0);

public:
    AlignedArray() = default;
    ~AlignedArray() { release(); }

    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept
        : items(std::exchange(other.items, nullptr)), count(std::exchange(other.count, 0))
    {}
    AlignedArray& operator=(AlignedArray&& other) noexcept
    {
        if (this != &other) {
            release();
            items = std::exchange(other.items, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }

    // Holds exactly n copies of value afterwards. Storage that already holds n elements is
    // reused (its elements are assigned); otherwise new storage is allocated.
    void assign(std::size_t n, const T& value)
    {
        if (n == count) {
            for (std::size_t i = 0; i < n; ++i)
                items[i] = value;
            return;
        }
        release();
        if (n == 0)
            return;
        T* fresh = static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Alignment}));
        try {
            std::uninitialized_fill_n(fresh, n, value);
        } catch (...) {
            ::operator delete (fresh, std::align_val_t{Alignment});
            throw;
        }
        items = fresh;
        count = n;
    }

    void release() noexcept
    {
        if (items == nullptr)
            return;
        std::destroy_n(items, count);
        ::operator delete (items, std::align_val_t{Alignment});
        items = nullptr;
        count = 0;
    }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    T& operator[](std::size_t i) noexcept { return items[i]; }
    const T& operator[](std::size_t i) const noexcept { return items[i]; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }

private:
    T* items = nullptr;
    std::size_t count = 0;
};

}  // namespace vantik
