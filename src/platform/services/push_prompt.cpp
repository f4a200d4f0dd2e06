#include "platform/services/push_prompt.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/ui/canvas.h"
#include "platform/ui/plain_widgets.h"

namespace engine {

using namespace plain;

namespace {

constexpr Color32 kCover{6, 10, 22, 170}, kBox{27, 36, 64, 255};
constexpr Color32 kInk{240, 243, 250, 255}, kMuted{170, 180, 210, 255}, kAllow{60, 206, 120, 255},
    kNotNow{70, 82, 118, 255};

}  // namespace

void ShowPushPrompt(Engine& engine, const std::string& appName, std::function<void(bool)> answer) {
    GameObject* root = engine.Create("PushPrompt");
    engine.DontDestroyOnLoad(root);
    root->AddComponent<CanvasScaler>()->keepReference = true;
    root->AddComponent<Canvas>()->sortingOrder = 1100;
    GameObject* cover = root->CreateChild("Cover");
    cover->rect.StretchFull();
    Fill(cover, kCover, 0, true);
    GameObject* box = Place(root, "Dialog", {0.5f, 0.5f}, {0, 0}, {760, 300});
    Fill(box, kBox, 28, true);
    FittedLabel(Place(box, "Title", {0.5f, 1}, {0, -28}, {680, 50}),
                "Allow " + appName + " to send you notifications?", 32, kInk, TextAnchor::MiddleCenter);
    FittedLabel(Place(box, "Message", {0.5f, 1}, {0, -94}, {680, 60}),
                "News and reminders from the game, in your desktop's notification area.", 22, kMuted,
                TextAnchor::MiddleCenter);

    // The answer goes once, and the prompt with it.
    auto finish = std::make_shared<std::function<void(bool)>>();
    *finish = [&engine, root, answer = std::move(answer)](bool allowed) mutable {
        if (!answer) return;
        auto take = std::move(answer);
        answer = nullptr;
        engine.Destroy(root);
        take(allowed);
    };
    // The back key answers "not now", as it dismisses a phone's prompt. Systems run before every Update,
    // so the scene under the prompt never sees the press; once the prompt is gone the system does nothing.
    engine.AddSystem([&engine, weak = std::weak_ptr(finish), prompt = Ref<GameObject>(root)] {
        auto answerNotNow = weak.lock();
        if (!answerNotNow || !prompt || prompt->destroyed() || !engine.input.GetBackKeyDown()) return;
        engine.input.backDown = false;
        (*answerNotNow)(false);
    });
    Action(box, "NotNow", "NOT NOW", {0.5f, 0}, {-150, 34}, {260, 68}, kNotNow, kInk)
        ->onClick.AddListener([finish] { (*finish)(false); });
    Action(box, "Allow", "ALLOW", {0.5f, 0}, {150, 34}, {260, 68}, kAllow, kInk)
        ->onClick.AddListener([finish] { (*finish)(true); });
}

}  // namespace engine
