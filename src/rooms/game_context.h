#pragma once
// GameContext: the run's services a game scene works with (the profile, the table state with its
// room connection and backend, the adverts), handed to the scene's builder once instead of being
// reached through their statics from every file. Each reads null once its component is gone.
#include "platform/core/ref.h"
#include "profile/ads_manager.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"

namespace Morvane {

class GameContext {
public:
    // The services as the persistent holder has them now.
    static GameContext Current() {
        GameContext context;
        context.profile_ = PlayerInfo::Instance;
        context.table_ = ServerCode::Instance;
        context.adverts_ = AdsManager::Instance;
        return context;
    }

    PlayerInfo* profile() const { return profile_.get(); }
    ServerCode* table() const { return table_.get(); }
    // The advert manager makes itself persistent on its own time, which may come after the scene was
    // built: then the one made since.
    AdsManager* adverts() const { return adverts_ ? adverts_.get() : AdsManager::Instance; }
    // The signed-in backend client of the table, or null.
    BackendClient* backend() const { return table() ? table()->player : nullptr; }

private:
    engine::Ref<PlayerInfo> profile_;
    engine::Ref<ServerCode> table_;
    engine::Ref<AdsManager> adverts_;
};

}  // namespace Morvane
