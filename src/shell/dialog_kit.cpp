/*
 * Assembles the pieces shell scenes have in common from the kit's boxes, shapes and texts.
 * SceneRoot supplies the inactive root that the other pieces can be built under, and its caller
 * has to activate it when the scene is complete. The message box and the loading panel start
 * hidden and are shown and hidden by switching their panel's active state, so they are built once
 * and reused.
 */
#include "shell/dialog_kit.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "shell/rotation_script.h"

namespace Morvane::dialog {

using namespace kit;

GameObject* SceneRoot(engine::Engine& engine, const std::string& name, engine::CanvasScaler** scaler) {
    GameObject* root = engine.Create(name);
    root->SetActive(false);
    root->AddComponent<engine::Canvas>();
    auto* fit = root->AddComponent<engine::CanvasScaler>();
    fit->referenceResolution = {1280, 720};
    fit->matchWidthOrHeight = 0.5f;
    fit->keepReference = true;
    if (scaler) *scaler = fit;
    Shape(Fill(root, "Background"), kTable);
    return root;
}

void SuitRow(GameObject* parent, Vec2 anchor, Vec2 pos, float spacing, int fontSize) {
    static const char* glyphs[] = {"\u2660", "\u2665", "\u2663", "\u2666"};
    constexpr Color32 kRed{236, 72, 86, 255};
    for (int i = 0; i < 4; ++i) {
        // Subtracting 1.5 centres the four on pos: a spacing of 40 gives offsets of -60, -20, 20
        // and 60.
        Vec2 at{pos.x + spacing * (float(i) - 1.5f), pos.y};
        // The glyphs alternate black and red, so an odd index means a red suit; reordering them
        // must keep that.
        TextOn(Box(parent, "Suit" + std::to_string(i), anchor, at, {spacing, float(fontSize) * 1.3f}),
               glyphs[i], fontSize, i % 2 ? kRed : kText);
    }
}

MessageBox BuildMessageBox(GameObject* canvas) {
    MessageBox m;
    m.panel = Fill(canvas, "MessageBox");
    Shape(m.panel, kScrim, 0, true);
    GameObject* frame = Box(m.panel, "Dialog", {0.5f, 0.5f}, {0, 0}, {640, 280});
    Shape(frame, kPanel, 28, true);
    m.message = TextOn(Box(frame, "Message", {0.5f, 1}, {0, -28}, {580, 140}), "", 28, kText, false);
    m.message->wrap = true;
    GameObject* panel = m.panel;
    ActionButton(frame, "Ok", "OK", {0.5f, 0}, {0, 28}, {220, 64}, kAction,
                 [panel] { panel->SetActive(false); });
    m.panel->SetActive(false);
    return m;
}

GameObject* BuildLoadingPanel(GameObject* canvas) {
    GameObject* panel = Fill(canvas, "LoadingPanel");
    Shape(panel, kScrim, 0, true);
    GameObject* ring = Box(panel, "Spinner", {0.5f, 0.5f}, {0, 24}, {96, 96});
    // A ring of dots, the first bright: turning, it reads as "busy".
    for (int i = 0; i < 8; ++i) {
        // Eight dots stand 45 degrees apart: i = 2 gives a quarter turn and an offset of about (0,
        // 38).
        float a = float(i) * 3.14159265f / 4;
        GameObject* dot = Box(ring, "Dot" + std::to_string(i), {0.5f, 0.5f},
                              {38 * std::cos(a), 38 * std::sin(a)}, {18, 18});
        dot->rect.pivot = {0.5f, 0.5f};
        Color32 c = kGold;
        // Falls from 255 to 73 at i = 7. The step limits the number of dots: i = 10 would give -5,
        // which wraps to a nearly opaque 251.
        c.a = uint8_t(255 - i * 26);
        Shape(dot, c, 9);
    }
    ring->AddComponent<RotationScript>()->speed = -240;
    TextOn(Box(panel, "Text", {0.5f, 0.5f}, {0, -60}, {400, 40}), "Loading...", 26, kMuted);
    panel->SetActive(false);
    return panel;
}

}  // namespace Morvane::dialog
