#pragma once
// The home and login scenes' message box and loading panel, in the look of every dialog.
#include "profile/dialog_kit.h"

namespace Morvane::dialog {

// The scene's message box ("MessageBox", its label "MessageBox/Dialog/Message", its button "Ok") and
// loading panel ("LoadingPanel", a turning spinner over a cover that takes every press), both hidden.
struct MessageBox {
    GameObject* panel = nullptr;
    engine::Text* message = nullptr;
};
MessageBox BuildMessageBox(GameObject* canvas);
GameObject* BuildLoadingPanel(GameObject* canvas);

}  // namespace Morvane::dialog
