#pragma once
// The shell scenes' common pieces: the scene root with its canvas, the row of the four suits, and the
// message box and loading panel, in the look of every dialog.
#include "profile/dialog_kit.h"

namespace engine {
class CanvasScaler;
class Engine;
}  // namespace engine

namespace Morvane::dialog {

// A scene's root "name": a canvas scaled from 1280x720 with the scene's weight 0.5 that keeps the whole
// 1280x720 on any window shape (the scene's layout stretches to the edges beyond it), built inactive so
// that every reference is set before its screen awakes (the builder activates it at the end).
GameObject* SceneRoot(engine::Engine& engine, const std::string& name,
                      engine::CanvasScaler** scaler = nullptr);
// The four suits in their table colours, "Suit0".."Suit3", `spacing` apart around `pos`.
void SuitRow(GameObject* parent, Vec2 anchor, Vec2 pos, float spacing, int fontSize);

// The scene's message box ("MessageBox", its label "MessageBox/Dialog/Message", its button "Ok") and
// loading panel ("LoadingPanel", a turning spinner over a cover that takes every press), both hidden.
struct MessageBox {
    GameObject* panel = nullptr;
    engine::Text* message = nullptr;
};
MessageBox BuildMessageBox(GameObject* canvas);
GameObject* BuildLoadingPanel(GameObject* canvas);

}  // namespace Morvane::dialog
