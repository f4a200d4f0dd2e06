/*
 * Holds waiting copies in a last-in, first-out list: Make and Put push, Take pops, and TakeInto
 * instantiates when Take finds none.
 */
#include "game/spare_copies.h"

#include "platform/core/engine.h"

namespace Morvane {

void SpareCopies::Make(const engine::GameObject& original, int count) {
    for (int i = 0; i < count; ++i) copies_.push_back(original.engine().Instantiate(&original));
}

engine::GameObject* SpareCopies::Take() {
    while (!copies_.empty()) {
        engine::GameObject* copy = copies_.back();
        copies_.pop_back();
        // A copy destroyed while it waited is dropped from the list here, and the search goes on.
        if (!copy->destroyed()) return copy;
    }
    return nullptr;
}

engine::GameObject* SpareCopies::TakeInto(const engine::GameObject& original, engine::GameObject* parent) {
    engine::GameObject* copy = Take();
    if (!copy) return original.engine().Instantiate(&original, parent);
    copy->SetParent(parent);
    return copy;
}

void SpareCopies::Put(engine::GameObject* copy, engine::GameObject* home) {
    copy->SetParent(home);
    // No search for duplicates: a copy put back twice would be handed out twice.
    copies_.push_back(copy);
}

}  // namespace Morvane
