#pragma once
// The advert manager on faked networks, for the tests of every screen that shows adverts: the test
// decides what each network has ready.
#include <memory>

#include "platform/core/engine.h"
#include "platform/services/fake_ad_networks.h"
#include "profile/ads_manager.h"

namespace Morvane::testing {

struct FakeAdverts {
    std::shared_ptr<engine::FakeMainAdNetwork> main = std::make_shared<engine::FakeMainAdNetwork>();
    std::shared_ptr<engine::FakeBackupAdNetwork> backup = std::make_shared<engine::FakeBackupAdNetwork>();

    // Installs both networks; the manager the first scene builds (or `CreateAdsManager`) uses them.
    void Install(engine::Engine& engine) const {
        engine.SetService<engine::MainAdNetwork>(main);
        engine.SetService<engine::BackupAdNetwork>(backup);
    }
    // Main-network shows and backup shows so far: what the player saw.
    int Shown() const {
        int shown = int(backup->shows.size());
        for (auto* ad : main->interstitials) shown += ad->shows;
        for (auto* ad : main->rewardeds) shown += ad->shows;
        return shown;
    }
};

}  // namespace Morvane::testing
