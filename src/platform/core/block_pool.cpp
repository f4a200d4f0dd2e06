#include "platform/core/block_pool.h"

#include <new>
#include <utility>
#include <vector>

namespace engine {

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Enough for a few scenes' worth of one size; beyond it blocks go back to the heap.
constexpr std::size_t kKeptPerSize = 4096;

struct Bins {
    // Few sizes occur (one per object and component class): a short list beats a map.
    std::vector<std::pair<std::size_t, std::vector<void*>>> bySize;
    std::vector<void*>* Find(std::size_t size) {
        for (auto& [s, blocks] : bySize)
            if (s == size) return &blocks;
        return nullptr;
    }
};

Bins& ThreadBins() {
    // Never destroyed: objects may still be deleted while the program exits.
    thread_local Bins* bins = new Bins;
    return *bins;
}

}  // namespace

void* BlockPool::Allocate(std::size_t size) {
    if (std::vector<void*>* blocks = ThreadBins().Find(size); blocks && !blocks->empty()) {
        void* block = blocks->back();
        blocks->pop_back();
        return block;
    }
    return ::operator new(size);
}

void BlockPool::Free(void* block, std::size_t size) noexcept {
    try {
        Bins& bins = ThreadBins();
        std::vector<void*>* blocks = bins.Find(size);
        if (!blocks) {
            bins.bySize.emplace_back(size, std::vector<void*>{});
            blocks = &bins.bySize.back().second;
            blocks->reserve(kKeptPerSize);
        }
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
