#pragma once
// BlockPool: keeps the storage of freed scene objects, components, sequence frames and delayed calls,
// by size, and hands it out again. Every scene switch frees and makes objects by the thousand, a game
// starts and ends sequences by the hundred, and the general heap pays dearly for that churn. Per
// thread, as engines are; off under the address checker, which must see every block go.
#include <cstddef>

namespace engine {

class BlockPool {
public:
    static void* Allocate(std::size_t size);
    static void Free(void* block, std::size_t size) noexcept;
};

// For std::allocate_shared of what is made and dropped many times a frame (sequences, delayed calls).
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(BlockPool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { BlockPool::Free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace engine
