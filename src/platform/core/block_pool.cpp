#include "platform/core/block_pool.h"

#include <array>
#include <new>
#include <utility>
#include <vector>

namespace engine {

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Enough for a few scenes' worth of one size; beyond it blocks go back to the heap.
constexpr std::size_t kKeptPerSize = 4096;
// Sizes are kept in steps of the heap's own grain, so the many sizes of objects, components, sequence
// frames and delayed calls share a few dozen lists, each found by its index.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSmallLimit = 2048;

std::size_t Rounded(std::size_t size) {
    return (size + kGrain - 1) / kGrain * kGrain;
}

struct Bins {
    std::array<std::vector<void*>, kSmallLimit / kGrain + 1> small;
    // The few larger classes (whole screens) in a short list.
    std::vector<std::pair<std::size_t, std::vector<void*>>> large;
    // Of a rounded size; null for a large size not seen yet unless `make`.
    std::vector<void*>* Find(std::size_t size, bool make) {
        if (size <= kSmallLimit) return &small[size / kGrain];
        for (auto& [s, blocks] : large)
            if (s == size) return &blocks;
        if (!make) return nullptr;
        large.emplace_back(size, std::vector<void*>{});
        return &large.back().second;
    }
};

Bins& ThreadBins() {
    // Never destroyed: objects may still be deleted while the program exits.
    thread_local Bins* bins = new Bins;
    return *bins;
}

}  // namespace

void* BlockPool::Allocate(std::size_t size) {
    size = Rounded(size);
    if (std::vector<void*>* blocks = ThreadBins().Find(size, false); blocks && !blocks->empty()) {
        void* block = blocks->back();
        blocks->pop_back();
        return block;
    }
    return ::operator new(size);
}

void BlockPool::Free(void* block, std::size_t size) noexcept {
    try {
        std::vector<void*>* blocks = ThreadBins().Find(Rounded(size), true);
        if (blocks->size() < kKeptPerSize) {
            blocks->push_back(block);
            return;
        }
    } catch (const std::bad_alloc&) {
        // No room to keep it: the heap takes it back.
    }
    ::operator delete(block);
}

#else

void* BlockPool::Allocate(std::size_t size) {
    return ::operator new(size);
}
void BlockPool::Free(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

#endif

}  // namespace engine
