#pragma once
// SpareCopies: copies of a template made with the scene and handed out in play instead of copies made
// then. A kept scene puts them back as built when it is entered again, where copies made in play would
// have to be deleted; a scene built anew gets its spares with the build.
#include <vector>

#include "platform/core/game_object.h"

namespace Morvane {

class SpareCopies {
public:
    // Makes `count` copies of `original` beside it: under its parent, as hidden as it is.
    void Make(const engine::GameObject& original, int count);
    // A spare not yet handed out, or null once they are all out.
    engine::GameObject* Take();
    // A spare moved under `parent`, or a new copy of `original` made there once they are all out.
    engine::GameObject* TakeInto(const engine::GameObject& original, engine::GameObject* parent);
    // Among the spares again, moved under `home` (where a copy is out of sight).
    void Put(engine::GameObject* copy, engine::GameObject* home);

private:
    std::vector<engine::GameObject*> copies_;
};

}  // namespace Morvane
