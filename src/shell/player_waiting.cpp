/*
 * Keeps a party's waiting room in step with the room's member list and builds the panel that shows
 * it. ServerCode's joinedPlayer says who is in the room, while the players map, keyed by player
 * id, says who already has a tile. Each showing drops stale tiles and refreshes the labels; after
 * that, arrivals come in through GeneratePlayer, departures through RemovePlayer and a passed
 * start through CreatorChanged. These paths share ShowRoles, which works out the creator's marks
 * and the start notice afresh from ServerCode and the profile, so that state has to be up to date
 * before they are called.
 */
#include "shell/player_waiting.h"

#include "platform/core/engine.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "profile/app_config.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"
#include "shell/home_screen.h"

namespace Morvane {

PlayerWaiting* PlayerWaiting::Instance = nullptr;

// Room messages arrive through ServerCode's waitingRoom pointer, so ServerCode has to exist by now
// to be given it; otherwise only Instance is set.
void PlayerWaiting::Awake() {
    Instance = this;
    if (ServerCode::Instance) ServerCode::Instance->waitingRoom = this;
}

void PlayerWaiting::OnDestroy() {
    // Both pointers are cleared only while they still point here, so a newer waiting room that has
    // already registered itself keeps its place when this one goes.
    if (Instance == this) Instance = nullptr;
    if (ServerCode::Instance && ServerCode::Instance->waitingRoom == this)
        ServerCode::Instance->waitingRoom = nullptr;
}

void PlayerWaiting::OnEnable() {
    serverCode = ServerCode::Instance;
    if (!serverCode) return;
    ProbeWebGame();
    // A room left by a refusal, or closed with friends in it, must not show its players or its start
    // in the next room.
    for (auto it = players.begin(); it != players.end();) {
        // With tiles for A and B and a list of only this player and B, A's tile is destroyed and
        // B's stays. The erase returns the next iterator, so the loop steps forward itself only
        // for a tile that is kept.
        bool listed = false;
        for (const auto& entry : serverCode->joinedPlayer) listed = listed || entry->playerID == it->first;
        if (listed) {
            ++it;
            continue;
        }
        gameObject()->engine().Destroy(it->second);
        it = players.erase(it);
    }
    // The list includes the local player, so fewer than two means alone. Only the lonely state is
    // set here; the opposite one is left to ShowCompany.
    if (serverCode->joinedPlayer.size() < 2) {
        if (waitingMsg) waitingMsg->SetActive(true);
        if (startButton) startButton->SetActive(false);
    }
    // Loaded again at each showing, so a picture changed in the profile since the last one appears
    // here.
    if (youTile && PlayerInfo::Instance)
        if (GameObject* picture = youTile->Find("Background/ProfileImage"))
            StartCoroutine(
                LoadImageFromPath(PlayerInfo::Instance->userImage(), picture->GetComponent<Image>()));
    ShowRoles();
    if (roomCode) roomCode->SetText("Room code " + serverCode->roomCode);
    if (bootAmount) bootAmount->SetText(std::to_string(serverCode->bootAmount));
    // Without a config or a LAN address the line is emptied and its object hidden, which also
    // clears an address shown earlier.
    if (serverAddress) {
        auto* config = gameObject()->engine().GetService<AppConfig>();
        const std::string lan = config ? config->lanServerUrl : std::string();
        serverAddress->SetText(lan.empty() ? "" : "Friends on your network: --server " + lan);
        serverAddress->gameObject()->SetActive(!lan.empty());
    }
}

// Can be called again for the same list: with this player, A and B listed and a tile for A, it
// deals this player's hands again, passes over A and makes a tile for B.
void PlayerWaiting::GeneratePlayer() {
    ServerCode* server = ServerCode::Instance;
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!server || !profile) return;
    if (server->joinedPlayer.size() >= 2) ShowCompany();
    for (const auto& entry : server->joinedPlayer) {
        if (entry->playerID == profile->userID()) {
            DealAll(*entry);
            continue;
        }
        // The lookup in players is what prevents a second tile for the same id. A missing template
        // or parent skips just the tile, so the loop still reaches the local player's entry and
        // deals the hands.
        if (players.count(entry->playerID) || !oppPlayerPrefab || !parent) continue;
        GameObject* tile = gameObject()->engine().Instantiate(oppPlayerPrefab, parent);
        tile->SetName(entry->playerID);
        // BuildTileTemplate leaves its tile inactive, so the copy is switched on explicitly.
        tile->SetActive(true);
        if (GameObject* picture = tile->Find("Background/ProfileImage"))
            StartCoroutine(LoadPeerImage(entry->playerImage, picture->GetComponent<Image>()));
        if (GameObject* name = tile->Find("NamePanel/PlayerName"))
            if (auto* label = name->GetComponent<Text>()) label->SetText(entry->playerName);
        players[entry->playerID] = tile;
    }
    // Must follow the loop: a new tile comes with its mark hidden, and ShowRoles finds it only
    // once it is in players.
    ShowRoles();
}

std::string PlayerWaiting::CreatorId() const {
    ServerCode* server = ServerCode::Instance;
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!server || !profile) return "";
    // The admin flag is asked before the list, so the creator's own device has the answer even
    // while nobody is listed.
    if (server->isAdmin) return profile->userID();
    // The room lists its members in the order they came and passes the start to the eldest, so the
    // first listed is the creator, also the moment a creator who left is taken off the list.
    return server->joinedPlayer.empty() ? "" : server->joinedPlayer.front()->playerID;
}

// Overwrites every mark and the notice, so it can run at any time and in any state. For a member B
// with A listed first, A's tile gets the mark, B's own tile reads "YOU" and the notice is "Waiting
// for A to start".
void PlayerWaiting::ShowRoles() {
    ServerCode* server = ServerCode::Instance;
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!server || !profile) return;
    const std::string creator = CreatorId();
    // The empty check matters: an unknown creator and an empty user id would otherwise compare
    // equal and make this player the creator.
    const bool mine = !creator.empty() && creator == profile->userID();
    for (auto& [id, tile] : players)
        if (GameObject* mark = tile->Find("Mark")) mark->SetActive(id == creator);
    if (youTile) {
        // Both paths must exist under youTile as BuildTileTemplate names them; renaming a box
        // there means changing it here and in GeneratePlayer. The own tile's ribbon stays visible,
        // and only its text changes.
        if (auto* name = youTile->Find("NamePanel/PlayerName")->GetComponent<Text>())
            name->SetText(profile->userName());
        if (auto* mark = youTile->Find("Mark/Text")->GetComponent<Text>())
            mark->SetText(mine ? "YOU \u2022 CREATOR" : "YOU");
    }
    if (!startNotice) return;
    // Stays empty while the player is alone, which hides the notice at the end.
    std::string notice;
    if (server->joinedPlayer.size() >= 2) {
        if (mine) {
            notice = "You start the game";
        } else {
            // A creator listed without a name gets the general wording instead of a gap in the
            // sentence.
            std::string name;
            for (const auto& entry : server->joinedPlayer)
                if (entry->playerID == creator) name = entry->playerName;
            notice = name.empty() ? "Waiting for the room to start" : "Waiting for " + name + " to start";
        }
    }
    startNotice->SetText(notice);
    startNotice->gameObject()->SetActive(!notice.empty());
}

void PlayerWaiting::RemovePlayer(const std::string& playerId) {
    auto it = players.find(playerId);
    // An id without a tile, such as the local player's own or one already removed, changes
    // nothing.
    if (it == players.end()) return;
    gameObject()->engine().Destroy(it->second);
    // Erased before ShowRoles runs, because that walks the map and would otherwise touch the
    // destroyed tile.
    players.erase(it);
    // The creator may be the one who left: the start passes to the eldest, and the marks follow.
    ShowRoles();
    // Counts ServerCode's list and not the tiles, so the player who left must already be off it:
    // with two in the room and one leaving, the size has to read 1 here for the waiting message to
    // return.
    if (ServerCode::Instance && ServerCode::Instance->joinedPlayer.size() >= 2) return;
    if (waitingMsg) waitingMsg->SetActive(true);
    if (PlayerInfo::Instance && PlayerInfo::Instance->playType == PlayType::Party && startButton)
        startButton->SetActive(false);
}

// ServerCode must already hold the new admin flag and list: ShowCompany reads the flag to give
// this device the start button, and ShowRoles moves the mark.
void PlayerWaiting::CreatorChanged() {
    if (ServerCode::Instance && ServerCode::Instance->joinedPlayer.size() >= 2) ShowCompany();
    ShowRoles();
}

// Only ever shows the button; hiding it again is up to OnEnable and RemovePlayer.
void PlayerWaiting::ShowCompany() {
    if (waitingMsg) waitingMsg->SetActive(false);
    if (PlayerInfo::Instance && PlayerInfo::Instance->playType == PlayType::Party && ServerCode::Instance &&
        ServerCode::Instance->isAdmin && startButton)
        startButton->SetActive(true);
}

// Only sends the request; nothing in the panel changes here.
void PlayerWaiting::StartParty() {
    if (ServerCode::Instance && PlayerInfo::Instance)
        ServerCode::Instance->SendStartParty(PlayerInfo::Instance->userID());
}

std::string PlayerWaiting::ShareText() {
    const std::string code = ServerCode::Instance ? ServerCode::Instance->roomCode : std::string();
    std::string text = "I want to play Velmora with you! Please install from : " + ShareURL() +
                       " Start game and go to Party and enter Party Code : " + code;
    // The browser link needs both a confirmed page and a room code. Until the probe has answered,
    // the text offers the installed app alone.
    if (!webGamePage_.empty() && !code.empty()) text += kBrowserLead + webGamePage_ + "#room=" + code;
    return text;
}

std::string PlayerWaiting::WebGamePage(const std::string& serverUrl) {
    std::string base = serverUrl;
    // Replacing just the first two letters serves both schemes: "ws" becomes "http", and "wss"
    // becomes "https" because its last letter stays.
    if (base.starts_with("ws://") || base.starts_with("wss://")) base.replace(0, 2, "http");
    // Any other scheme, or an empty address, gives an empty page, which ProbeWebGame takes as
    // nothing to ask.
    if (!base.starts_with("http://") && !base.starts_with("https://")) return {};
    while (base.ends_with('/')) base.pop_back();
    // The trailing slashes are gone by now, so exactly one stands before "play".
    return base + "/play/";
}

void PlayerWaiting::ProbeWebGame() {
    // Uses serverCode unchecked, so it may run only after OnEnable has found one.
    const std::string page = WebGamePage(serverCode->serverUrl);
    // Asked once per server; a probe cut short (the panel hidden first) is asked again at the next showing.
    if (page == probedPage_) return;
    // Forgotten before the new server is asked, so an invitation shared meanwhile can't carry the
    // previous server's page.
    webGamePage_.clear();
    if (page.empty()) return;
    engine::WebOptions options;
    options.timeoutSeconds = 5;
    options.maxBodyBytes = 256 * 1024;
    StartCoroutine(CheckReachable(
        page,
        [this, page](bool served) {
            // The server may have changed while the request was under way; an answer about another
            // page is dropped. A negative answer is remembered too, through probedPage_, and isn't
            // asked for again.
            if (!serverCode || WebGamePage(serverCode->serverUrl) != page) return;
            probedPage_ = page;
            webGamePage_ = served ? page : "";
        },
        options));
}

void PlayerWaiting::Share() {
    auto* sheet = gameObject()->engine().GetService<engine::ShareSheet>();
    if (!sheet) return;
    // The home screen's notice is for the copied result alone; after any other result nothing more
    // is shown.
    if (sheet->Share("Share Party Code", "Share", ShareText()) == engine::ShareSheet::Result::Copied &&
        HomeScreen::Instance)
        HomeScreen::Instance->ShowCopiedNotice();
}

void PlayerWaiting::Close() {
    if (ServerCode::Instance) {
        ServerCode::Instance->SendDisconnect();
        ServerCode::Instance->joinedPlayer.clear();
    }
    // The map is emptied along with the tiles, so no pointer to a destroyed tile is left for the
    // next room. The sweep takes all children of the content object; the waiting message and the
    // tile template hang elsewhere and survive it.
    players.clear();
    if (parent)
        for (const auto& tile : parent->children()) gameObject()->engine().Destroy(tile.get());
}

// ---- The panel ----

using namespace kit;

namespace {

// Shared by the template, the grid's cells, the player's own tile and the list's size, so these
// change together.
constexpr Vec2 kTile{140, 150};

// One player's tile: the picture in a round frame over the name.
GameObject* BuildTileTemplate(GameObject* box) {
    // The box names are paths that GeneratePlayer, ShowRoles and OnEnable look up.
    GameObject* tile = Box(box, "oppPlayerPrefab", {0.5f, 0.5f}, {0, 0}, kTile);
    Shape(tile, kPanelRaised, 22);
    // Each corner radius is half the side, 46 of 92 and 42 of 84, so both shapes are circles and a
    // gold ring (92 - 84) / 2 = 4 wide shows around the picture.
    GameObject* frame = Box(tile, "Background", {0.5f, 1}, {0, -10}, {92, 92});
    Shape(frame, kGold, 46);
    Image* picture =
        Shape(Box(frame, "ProfileImage", {0.5f, 0.5f}, {0, 0}, {84, 84}), engine::colors::White, 42);
    picture->preserveAspect = true;
    GameObject* namePanel = Box(tile, "NamePanel", {0.5f, 0}, {0, 8}, {kTile.x - 12, 40});
    Text* name =
        TextOn(Box(namePanel, "PlayerName", {0.5f, 0.5f}, {0, 0}, {kTile.x - 16, 36}), "", 22, kText);
    name->bestFit = true;
    name->ellipsis = true;
    // The ribbon over the foot of the picture: the room's creator (and "YOU" on the player's own tile).
    GameObject* mark = Box(tile, "Mark", {0.5f, 1}, {0, -88}, {kTile.x - 8, 24});
    Shape(mark, kGold, 12);
    // Other players' ribbons keep this text and are just shown or hidden; ShowRoles rewrites it on
    // the own tile only.
    Text* markText = TextOn(Fill(mark, "Text"), "CREATOR", 15, kTable, true);
    markText->bestFit = true;
    mark->SetActive(false);
    tile->SetActive(false);
    return tile;
}

}  // namespace

dialog::PanelOf<PlayerWaiting> BuildPlayerWaiting(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "playerWaiting", "PARTY ROOM", {960, 680});
    auto* screen = d.panel->AddComponent<PlayerWaiting>();
    // The close control leaves the room before it hides the panel.
    d.close->onClick.RemoveAllListeners();
    // The listener outlives the local `d`, so it captures plain pointers by value.
    GameObject* panel = d.panel;
    d.close->onClick.AddListener([screen, panel] {
        screen->Close();
        panel->SetActive(false);
    });
    const float top = dialog::kTitleHeight;

    // The code friends type, and the stake of this device.
    GameObject* code = Box(d.box, "RoomCodeBox", {0, 1}, {32, -top - 20}, {520, 84});
    Shape(code, kTable, 20);
    screen->roomCode =
        TextOn(Box(code, "RoomCode", {0.5f, 0.5f}, {0, 0}, {490, 64}), "Room code", 38, kText, true);
    screen->roomCode->bestFit = true;
    GameObject* stake = Box(d.box, "Stake", {1, 1}, {-32, -top - 20}, {340, 84});
    Shape(stake, kTable, 20);
    TextOn(Box(stake, "Caption", {0, 0.5f}, {20, 0}, {110, 40}), "STAKE", 20, kMuted, true,
           engine::TextAnchor::MiddleLeft);
    Shape(Box(stake, "Coin", {0, 0.5f}, {130, 0}, {34, 34}), kGold, 17);
    screen->bootAmount = TextOn(Box(stake, "bootAmount", {0, 0.5f}, {176, 0}, {150, 56}), "0", 38, kGold,
                                true, engine::TextAnchor::MiddleLeft);

    // The player's own tile, then the others in rows that wrap and scroll once the room is large.
    constexpr float kListWidth = 896 - kTile.x - 16;
    GameObject* you = BuildTileTemplate(d.box);
    you->SetName("You");
    you->rect.Anchor({0, 1}, {32, -top - 120}, kTile);
    // The template hides both its ribbon and itself, so the own tile needs both switched on.
    you->Find("Mark")->SetActive(true);
    you->SetActive(true);
    screen->youTile = you;
    GameObject* list = Box(d.box, "Players", {1, 1}, {-32, -top - 120}, {kListWidth, 2 * kTile.y + 32});
    Shape(list, kTable, 18, true);
    list->AddComponent<engine::RectMask>();
    GameObject* content = Box(list, "Content", {0.5f, 1}, {0, 0}, {kListWidth, 0});
    // Stretched across the list's full width with no extra size; the height comes from the grid's
    // fitContent, which gives the scroll view something to scroll.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.sizeDelta = {0, 0};
    auto* grid = content->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = kTile;
    // The list is 896 - 140 - 16 = 740 wide. Four tiles take 4 * 140 + 3 * 11 = 593, while five
    // would need 744, so a row holds four. Two rows take 2 * 150 + 12 = 312 of the 332 height.
    grid->cellSpacing = {11, 12};
    grid->padding = {17, 17, 10, 10};
    grid->fitContent = true;
    list->AddComponent<engine::ScrollRect>()->content = content;
    screen->parent = content;
    // Placed in the dialog box and not under `content`, where Close would destroy it with the
    // tiles.
    screen->oppPlayerPrefab = BuildTileTemplate(d.box);

    screen->waitingMsg = Box(list, "WaitingMsg", {0.5f, 0.5f}, {0, 0}, {kListWidth - 40, 120});
    Text* waiting = TextOn(screen->waitingMsg,
                           "Waiting for other players to join...\nShare the room code with your friends.", 28,
                           kMuted, false);
    waiting->wrap = true;

    screen->serverAddress =
        TextOn(Box(d.box, "ServerAddress", {0.5f, 0}, {0, 116}, {896, 32}), "", 20, kMuted, false);
    screen->serverAddress->gameObject()->SetActive(false);

    ActionButton(d.box, "Share", "SHARE CODE", {0, 0}, {32, 28}, {300, 76}, kPanelRaised,
                 [screen] { screen->Share(); });
    screen->startButton =
        ActionButton(d.box, "StartParty", "START GAME", {1, 0}, {-32, 28}, {340, 76}, kAction, [screen] {
            screen->StartParty();
        })->gameObject();
    // ShowCompany brings it up once a second player is in and this device is the admin.
    screen->startButton->SetActive(false);
    // Between the two buttons: who starts the game.
    screen->startNotice =
        TextOn(Box(d.box, "StartNotice", {0.5f, 0}, {-20, 28}, {236, 76}), "", 20, kMuted, false);
    // The buttons end at 32 + 300 = 332 and begin at 960 - 32 - 340 = 588, leaving 256 with its
    // middle at 460, hence the offset of -20 from the centre and a width of 236. The creator's
    // name can be long, so the text may wrap, shrink and finally be cut.
    screen->startNotice->wrap = true;
    screen->startNotice->bestFit = true;
    screen->startNotice->ellipsis = true;
    screen->startNotice->gameObject()->SetActive(false);
    return {d.panel, screen};
}

}  // namespace Morvane
