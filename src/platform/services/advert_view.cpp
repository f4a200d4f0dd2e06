#include "platform/services/advert_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/plain_widgets.h"
#include "platform/ui/text.h"

namespace engine {

namespace {

using plain::Fill;
using plain::Label;
using plain::Place;

constexpr Color32 kBackdrop{4, 6, 14, 255};
constexpr Color32 kFrame{22, 28, 48, 255};
constexpr Color32 kTrack{46, 54, 82, 255};
constexpr Color32 kBar{255, 206, 84, 255};
constexpr Color32 kLight{240, 243, 250, 255};
constexpr Color32 kMuted{160, 170, 200, 255};
constexpr Color32 kBadge{255, 206, 84, 255};
constexpr Color32 kBadgeText{20, 24, 40, 255};
constexpr Color32 kCloseButton{255, 255, 255, 40};

// Marks an engine whose keys an advert takes, and holds the advert opened last: a new one opens only
// when none shows, so no other can be showing.
struct AdvertKeys {
    Ref<AdvertView> opened;
};

// While an advert covers the screen the keys are its own, as on a phone: the back key closes it (early,
// so it pays nothing) and no other key reaches the scene below. Runs before every component's Update.
AdvertKeys& TakeKeysWhileShowing(Engine& engine) {
    if (auto* keys = engine.GetService<AdvertKeys>()) return *keys;
    engine.SetService<AdvertKeys>(std::make_shared<AdvertKeys>());
    engine.AddSystem([&engine] {
        AdvertView* view = AdvertView::Current(engine);
        if (!view) return;
        if (engine.input.backDown) view->Close();
        engine.input.backDown = false;
        engine.input.keysDown.clear();
    });
    return *engine.GetService<AdvertKeys>();
}

}  // namespace

AdvertView* AdvertView::Open(Engine& engine, AdvertShow show, Handlers handlers) {
    if (Showing(engine)) return nullptr;
    AdvertKeys& keys = TakeKeysWhileShowing(engine);
    GameObject* root = engine.Create(std::string(kObjectName));
    engine.DontDestroyOnLoad(root);
    auto* view = root->AddComponent<AdvertView>();
    keys.opened = view;
    view->show_ = std::move(show);
    view->handlers_ = std::move(handlers);
    view->Build();
    view->startedAt_ = engine.unscaledTime;
    view->StartCoroutine(view->Run());
    return view;
}

AdvertView* AdvertView::Current(Engine& engine) {
    // Asked every frame (the keys, the autoplay's look): the advert opened last, while it shows.
    auto* keys = engine.GetService<AdvertKeys>();
    AdvertView* view = keys ? keys->opened.get() : nullptr;
    if (!view || view->closed_ || view->destroyed() || view->gameObject()->destroyed()) return nullptr;
    return view;
}

bool AdvertView::Showing(Engine& engine) {
    return Current(engine) != nullptr;
}

double AdvertView::remaining() const {
    return std::max(0.0, show_.seconds - (gameObject()->engine().unscaledTime - startedAt_));
}

void AdvertView::Build() {
    GameObject* root = gameObject();
    root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    scaler->matchWidthOrHeight = 0.5f;
    scaler->keepReference = true;

    // The backdrop takes every press, so nothing of the scene below can be used while it shows.
    GameObject* backdrop = root->CreateChild("Backdrop");
    backdrop->rect.StretchFull();
    Fill(backdrop, kBackdrop, 0, true);

    GameObject* frame = Place(root, "Frame", {0.5f, 0.5f}, {0, 34}, {1000, 562});
    Fill(frame, kFrame, 22, false);
    if (show_.picture) {
        GameObject* picture = frame->CreateChild("Picture");
        picture->rect.StretchFull();
        picture->rect.sizeDelta = {-12, -12};
        Image* image = Fill(picture, colors::White, 16, false);
        image->sprite = show_.picture;
        image->preserveAspect = true;
    }

    GameObject* badge = Place(root, "Badge", {0, 1}, {24, -22}, {64, 34});
    Fill(badge, kBadge, 10, false);
    Label(badge->CreateChild("Text"), "Ad", 20, kBadgeText, true, TextAnchor::MiddleCenter)
        ->gameObject()
        ->rect.StretchFull();

    // Along the bottom: the title on the left, the countdown on the right, the bar above both.
    GameObject* title = Place(root, "Title", {0.5f, 0}, {-110, 26}, {780, 44});
    Label(title, show_.title, 26, kLight, true, TextAnchor::MiddleLeft)->bestFit = true;
    GameObject* countdown = Place(root, "Countdown", {0.5f, 0}, {380, 26}, {240, 44});
    countdown_ = Label(countdown, "", 22, kMuted, false, TextAnchor::MiddleRight);

    GameObject* track = Place(root, "Progress", {0.5f, 0}, {0, 80}, {1000, 8});
    Fill(track, kTrack, 4, false);
    GameObject* fill = track->CreateChild("Fill");
    fill->rect.StretchFull();
    bar_ = Fill(fill, kBar, 4, false);
    bar_->type = Image::Type::Filled;
    bar_->fillMethod = Image::FillMethod::Horizontal;
    bar_->SetFill(0);

    // Below the band the scenes keep their header in (the home's quit button is in its corner), so a
    // second tap that comes late, once the advert is gone, lands on nothing.
    const bool wide = show_.closeText.size() > 2;
    GameObject* close = Place(root, "Close", {1, 1}, {-20, -132}, {wide ? 116.f : 52.f, 52});
    Fill(close, kCloseButton, 26, true);
    close->AddComponent<Button>()->onClick.AddListener([this] { Close(); });
    GameObject* closeText = close->CreateChild("Text");
    closeText->rect.StretchFull();
    closeLabel_ = Label(closeText, show_.closeText, wide ? 22 : 32, kLight, true, TextAnchor::MiddleCenter);
    // Not idle: the bar moves every frame, so a windowed run keeps drawing while the advert shows.
    Update();
}

Task AdvertView::Run() {
    co_await WaitRealtime(show_.seconds);
    watched_ = true;
    if (handlers_.watched) handlers_.watched();
    if (show_.rewarded) {
        if (countdown_) countdown_->SetText("");
        if (closeLabel_) closeLabel_->SetText("\u00d7");
        co_await WaitRealtime(kRewardLinger);
    }
    Finish();
}

void AdvertView::Update() {
    const double left = remaining();
    if (bar_) bar_->SetFill(show_.seconds > 0 ? float(1 - left / show_.seconds) : 1.f);
    if (!countdown_) return;
    if (watched_) {
        countdown_->SetText(show_.rewarded ? "Reward earned: " + show_.rewardText : "");
        return;
    }
    const int seconds = int(std::ceil(left));
    const std::string counted = std::to_string(seconds) + " s";
    countdown_->SetText(show_.rewarded ? "Reward in " + counted : "Closes in " + counted);
}

void AdvertView::Close() {
    StopAllCoroutines();  // the countdown ends here
    Finish();
}

void AdvertView::Finish() {
    if (closed_) return;
    closed_ = true;
    auto closed = std::move(handlers_.closed);
    handlers_ = {};
    gameObject()->engine().Destroy(gameObject());
    if (closed) closed(watched_);
}

void AdvertView::OnDestroy() {
    // Gone with the engine, or by someone else's hand: no handler runs then.
    closed_ = true;
}

}  // namespace engine
