#pragma once
// BlockPool: keeps the storage of freed scene objects and components, by size, and hands it out
// again. Every scene switch frees and makes them by the thousand, and the general heap pays dearly
// for that churn. Per thread, as engines are; off under the address checker, which must see every
// block go.
#include <cstddef>

namespace engine {

class BlockPool {
public:
    static void* Allocate(std::size_t size);
    static void Free(void* block, std::size_t size) noexcept;
};

}  // namespace engine
