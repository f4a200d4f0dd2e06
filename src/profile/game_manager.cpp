#include "profile/game_manager.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/ref.h"
#include "platform/net/web_client.h"
#include "platform/services/device.h"
#include "platform/storage/pref_store.h"
#include "platform/ui/picture_size.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/table_state.h"
#include "table/round.h"

namespace Morvane {

namespace {

// A picture spanning the whole texture, pivot at the lower left corner, one pixel per unit.
engine::SpriteRef WholeTextureSprite(std::shared_ptr<engine::Texture> texture, const std::string& name) {
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->texture = std::move(texture);
    sprite->pivotX = 0;
    sprite->pivotY = 0;
    sprite->pixelsPerUnit = 1;
    return sprite;
}

// The longest side a gallery picture is kept at.
constexpr int kGalleryPictureSide = 1024;

AppConfig ConfigOf(const engine::Engine& engine) {
    auto* config = engine.GetService<AppConfig>();
    return config ? *config : AppConfig{};
}

}  // namespace

// ---- Screen services ----

void GameManager::LoadScene(const std::string& sceneName, GameObject* loading, float waitTime,
                            Image* fillImage, Text* fillPercent) {
    StartCoroutine(LoadAsyncScene(sceneName, loading, waitTime, fillImage, fillPercent));
}

Task GameManager::LoadAsyncScene(std::string sceneName, GameObject* loading, float waitTime, Image* fillImage,
                                 Text* fillPercent) {
    // The bar and its label may go while the load waits (they belong to the old scene).
    engine::Ref<Image> fill = fillImage;
    engine::Ref<Text> label = fillPercent;
    if (loading) loading->SetActive(true);
    co_await Wait(waitTime);
    auto operation = gameObject()->engine().LoadSceneAsync(sceneName);
    while (!operation->isDone) {
        float p = operation->progress;
        if (fill) {
            fill->SetFill(p);
            if (label) {
                char percent[16];
                std::snprintf(percent, sizeof percent, "%02ld", std::lround(p * 100.0f));
                label->SetText(std::string("Loading... ") + percent + "%");
            }
        }
        co_await NextFrame();
    }
    // Only a screen that outlives the switch gets here.
    if (fill) fill->SetFill(1);
}

Task GameManager::CheckInternet(std::function<void(bool)> action) {
    return CheckReachable(ConfigOf(gameObject()->engine()).internetProbeUrl, std::move(action));
}

Task GameManager::CheckReachable(std::string url, std::function<void(bool)> action,
                                 engine::WebOptions options) {
    auto* web = gameObject()->engine().GetService<engine::WebClient>();
    if (!web) {
        action(false);
        co_return;
    }
    // The answer lands in shared state: if this screen goes first, nobody is called back.
    auto result = std::make_shared<std::optional<bool>>();
    web->Get(url, options, [result](engine::WebResponse response) { *result = response.ok; });
    // A named awaiter: g++ 12 destroys the temporaries of a co_await expression twice, which would
    // drop a reference of a captured shared pointer too many.
    auto answered = WaitUntil([result] { return result->has_value(); });
    co_await answered;
    action(**result);
}

Task GameManager::LoadImageFromPath(std::string path, Image* _userImage) {
    if (!_userImage) co_return;
    // A row or a label may go while its picture downloads.
    engine::Ref<Image> image = _userImage;
    auto& engine = gameObject()->engine();
    auto* decoder = engine.GetService<engine::ImageDecoder>();

    if (path.starts_with("https")) {
        // Facebook Graph pictures come larger than the account pictures of other hosts.
        int side = path.starts_with("https://graph.facebook.com/") ? 200 : 90;
        auto texture = engine::Texture::Create(side, side);
        auto* web = engine.GetService<engine::WebClient>();
        if (!web) co_return;
        auto response = std::make_shared<std::optional<engine::WebResponse>>();
        web->Get(path, [response](engine::WebResponse r) { *response = std::move(r); });
        auto downloaded =
            WaitUntil([response] { return response->has_value(); });  // named: see CheckInternet
        co_await downloaded;
        if (!(*response)->ok || !image) co_return;
        if (!decoder || !decoder->Decode((*response)->body, *texture)) {
            engine::Log::Warning("Couldn't decode picture from " + path);
            co_return;
        }
        texture->version++;
        image->sprite = WholeTextureSprite(std::move(texture), path);
        co_return;
    }

    if (path.size() == 1) {
        if (path[0] < '0' || path[0] > '9') {
            engine::Log::Warning("Not an avatar number: " + path);
            co_return;
        }
        if (auto avatar = GetPlayerImage(path[0] - '0')) _userImage->sprite = avatar;
        co_return;
    }

    if (path.empty()) co_return;

    std::shared_ptr<engine::Texture> texture = decoder ? decoder->LoadFile(path) : nullptr;
    if (!texture) {
        engine::Log::Warning("Couldn't load texture from " + path);
        co_await NextFrame();
        co_return;
    }
    // A gallery photo can be thousands of pixels a side for an avatar drawn at a hundred or so.
    engine::ShrinkToFit(*texture, kGalleryPictureSide);
    texture->mipmaps = true;
    _userImage->sprite = WholeTextureSprite(std::move(texture), path);
}

Task GameManager::LoadPeerImage(std::string path, Image* _userImage) {
    if (_userImage)
        if (engine::SpriteRef avatar = GetPlayerImage(0)) _userImage->sprite = avatar;
    const bool file = path.size() > 1 && !path.starts_with("https");
    const bool ours = PlayerInfo::Instance && PlayerInfo::Instance->userImage() == path;
    if (file && !ours) path.clear();
    return LoadImageFromPath(std::move(path), _userImage);
}

engine::SpriteRef GameManager::GetPlayerImage(int index) {
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (!holder || index < 0 || size_t(index) >= holder->playerImages.size()) return nullptr;
    return holder->playerImages[size_t(index)];
}

void GameManager::InitializeMessageBox(GameObject* m_loadingPanel, GameObject* m_messageBox,
                                       Text* m_message) {
    if (DoNotDestroy* holder = DoNotDestroy::Instance)
        holder->SetMessageBox(m_loadingPanel, m_messageBox, m_message);
}

void GameManager::ShowMessageBox(const std::string& msg) {
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (!holder) {
        engine::Log::Warning("Message box without a holder: " + msg);
        return;
    }
    if (holder->messageBox) holder->messageBox->SetActive(true);
    // A message ends any loading overlay.
    if (holder->loadingPanel) holder->loadingPanel->SetActive(false);
    if (holder->message) holder->message->SetText(msg);
}

void GameManager::PlaySound(int index) {
    DoNotDestroy* holder = DoNotDestroy::Instance;
    // Sound is the master switch; the effects have their own beside it.
    if (!PlayerInfo::Instance || PlayerInfo::Instance->sound() != 1 || PlayerInfo::Instance->effects() != 1 ||
        !holder || !holder->Sound)
        return;
    if (index < 0 || size_t(index) >= holder->sounds.size()) return;
    holder->Sound->PlayOneShot(holder->sounds[size_t(index)]);
}

std::string GameManager::ShareURL() {
    auto& engine = gameObject()->engine();
    AppConfig config = ConfigOf(engine);
    auto* device = engine.GetService<engine::Device>();
    return config.storeUrl +
           "/store/apps/details?id=" + (device ? device->PackageIdentifier() : config.packageId);
}

// ---- Coin rules ----

void GameManager::AddCoinHistory(Actions action, int32_t coins, TransactionType type) {
    if (PlayerInfo* profile = PlayerInfo::Instance) profile->RecordCoins(action, coins, type);
}

int32_t GameManager::GetLevel() {
    int32_t b = PlayerInfo::Instance ? PlayerInfo::Instance->coins() : 0;
    return b < 20000 ? 1 : b / 10000;
}

bool GameManager::CheckBalance(int32_t bootAmount) {
    if (PlayerInfo::Instance && PlayerInfo::Instance->coins() >= bootAmount) return true;
    ShowMessageBox("You dont have enough coins!");
    return false;
}

int32_t GameManager::GameStake() {
    return Round::Stake(GetLevel());
}

int32_t GameManager::Prize(Targets kind) {
    return Round::Prize(GetLevel(), kind);
}

namespace {

// A round's coin movement on the balance and in the ledger.
void Move(PlayerInfo& profile, const Round::CoinMove& move) {
    std::optional<Actions> entry;
    if (move.entry) {
        switch (*move.entry) {
            case Round::CoinMove::Reason::Play:
                entry = Actions::Play;
                break;
            case Round::CoinMove::Reason::Party:
                entry = Actions::Party;
                break;
            case Round::CoinMove::Reason::GameWin:
                entry = Actions::GameWin;
                break;
        }
    }
    if (move.delta < 0)
        profile.MoveCoins(CoinAction::Minuse, -move.delta, entry);
    else
        profile.MoveCoins(CoinAction::Add, move.delta, entry);
}

}  // namespace

void GameManager::TakeStake(int32_t stake, PlayType playType) {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    // The stake, its ledger entry and the game counted are one commit: a kill leaves all or none.
    PlayerInfo::OneCommit start(*profile);
    Move(*profile, Round::StakeMove(stake, playType == PlayType::Party));
    profile->totalPlayed(profile->totalPlayed() + 1);
}

void GameManager::PayOut(int32_t win) {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    // Credited also when nothing was won, so leaving by any way afterwards loses nothing; only a game
    // that paid something is in the ledger and counts as won, in the same commit as the credit.
    PlayerInfo::OneCommit end(*profile);
    const Round::CoinMove move = Round::PayoutMove(win);
    Move(*profile, move);
    if (move.entry) profile->totalWin(profile->totalWin() + 1);
}

// ---- Table state ----

TableState* TableState::Current = nullptr;

void GameManager::DisconnectPlayer() {
    if (TableState* table = TableState::Current) table->LeaveTable();
}

std::string GameManager::GenerateRoomId(int length) {
    std::string id;
    for (int i = 0; i < length; ++i)
        id += characters[size_t(engine::Random::Range(0, int(characters.size())))];
    return id;
}

}  // namespace Morvane
