#include "shell/room_invitation.h"

#include <algorithm>
#include <cctype>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "profile/dialog_kit.h"
#include "rooms/server_code.h"
#include "shell/home_screen.h"

namespace Morvane {

std::string RoomInvitation::pending;

std::string RoomInvitation::CodeInFragment(const std::string& fragment) {
    constexpr std::string_view kLead = "#room=";
    if (!fragment.starts_with(kLead)) return {};
    std::string code = fragment.substr(kLead.size());
    // The server's room ids: letters, digits, '-' and '_', at most 64.
    bool plain = !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return std::isalnum((unsigned char)c) || c == '-' || c == '_';
    });
    return plain ? code : std::string();
}

void RoomInvitation::Update() {
    HomeScreen* home = HomeScreen::Instance;
    ServerCode* server = ServerCode::Instance;
    if (pending.empty() || !home || !home->createOrJoin || !server || !server->player) return;
    // Not over a panel the player has open, nor while a scene or a room call is loading.
    if (home->m_loadingPanel && home->m_loadingPanel->activeSelf()) return;
    GameObject* lobby = home->createOrJoin;
    auto* choose = lobby->Find("Dialog/Choose/Play1");
    auto* field = lobby->Find("Dialog/Party/RoomCode");
    auto* join = lobby->Find("Dialog/Party/JoinParty");
    if (!choose || !field || !join) return;
    const std::string code = std::move(pending);
    pending.clear();
    dialog::Show(lobby);
    choose->GetComponent<engine::Button>()->onClick.Invoke();
    // Past the coin checks the party view shows; short of coins the lobby has said so.
    if (!join->activeInHierarchy()) return;
    field->GetComponent<engine::InputField>()->SetText(code);
    join->GetComponent<engine::Button>()->onClick.Invoke();
}

}  // namespace Morvane
