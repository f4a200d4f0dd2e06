/*
 * Builds a picture chooser from the engine's own UI objects: a cover, a dialog, a scrolling list
 * of the files in one folder, and a path field. Clicking a row only writes its path into the
 * field, so listed and typed paths leave the same way, through CHOOSE. CHOOSE, CANCEL and the back
 * key end in one closure, which removes the dialog before it calls the answer. The back key
 * reaches that closure through `cancel_`, a shared slot that is empty while no chooser is open.
 */
#include "platform/desktop/folder_gallery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/core/ref.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/plain_widgets.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace engine {

namespace fs = std::filesystem;
using namespace plain;

namespace {

// The cover's alpha of 210 out of 255 lets about 18% of the scene show through.
constexpr Color32 kCover{6, 10, 22, 210}, kBox{27, 36, 64, 255}, kRow{38, 50, 88, 255},
    kField{14, 20, 38, 255};
constexpr Color32 kInk{240, 243, 250, 255}, kMuted{150, 162, 196, 255}, kChoose{60, 206, 120, 255},
    kCancel{70, 82, 118, 255};

// Goes by the extension alone, lower-cased first: "A.JPG" gives ".jpg" and passes. A file named
// just ".png" has no extension and fails.
bool IsPicture(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const kKinds[] = {".png",  ".jpg", ".jpeg", ".bmp", ".gif",
                                         ".webp", ".tga", ".tif",  ".tiff"};
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == k; });
}

}  // namespace

// A variable set to an empty string counts as unset. With neither set the result is "./Pictures";
// whether the folder exists is not checked here.
fs::path FolderGallery::PicturesFolder() {
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / "Pictures";
}

std::vector<fs::path> FolderGallery::PictureFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the files found so far are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so an entry whose type can't be read is skipped without ending the
        // walk.
        std::error_code kind;
        if (it->is_regular_file(kind) && IsPicture(it->path())) files.push_back(it->path());
    }
    // Sorting comes before the cut, since directory order is unspecified: the files kept are the
    // first by path.
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxFiles) files.resize(kMaxFiles);
    return files;
}

void FolderGallery::PickImage(const std::string& title, const std::string&, Answer answer) {
    // One chooser at a time: a second request replaces the first, which answers no path.
    for (GameObject* old : engine_.FindAll("GalleryPicker")) engine_.Destroy(old);

    GameObject* root = engine_.Create("GalleryPicker");
    root->AddComponent<CanvasScaler>()->keepReference = true;
    root->AddComponent<Canvas>()->sortingOrder = 1000;
    GameObject* cover = root->CreateChild("Cover");
    cover->rect.StretchFull();
    Fill(cover, kCover, 0, true);
    GameObject* box = Place(root, "Dialog", {0.5f, 0.5f}, {0, 0}, {900, 600});
    Fill(box, kBox, 28, true);
    FittedLabel(Place(box, "Title", {0.5f, 1}, {0, -18}, {820, 50}), title, 32, kInk,
                TextAnchor::MiddleCenter);

    const fs::path folder = PicturesFolder();
    const std::vector<fs::path> files = PictureFiles(folder);
    FittedLabel(Place(box, "Folder", {0.5f, 1}, {0, -72}, {820, 30}),
                files.empty() ? "No pictures in " + folder.string() : folder.string(), 20, kMuted,
                TextAnchor::MiddleLeft);

    GameObject* list = Place(box, "List", {0.5f, 1}, {0, -110}, {820, 300});
    Fill(list, kField, 14, true);
    list->AddComponent<RectMask>();
    GameObject* content = list->CreateChild("Content");
    // Pinned to the list's top edge at its full width, so the content grows downwards. Five rows
    // need 8 + 5*48 + 4*6 + 8 = 280 of the list's 300; a sixth makes 334 and has to scroll.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    content->rect.sizeDelta = {0, 0};
    auto* layout = content->AddComponent<VerticalLayoutGroup>();
    layout->padding = {8, 8, 8, 8};
    layout->spacing = 6;
    layout->fitContent = true;
    list->AddComponent<ScrollRect>()->content = content;

    GameObject* fieldObj = Place(box, "Path", {0.5f, 0}, {0, 110}, {820, 60});
    Fill(fieldObj, kField, 14, true);
    auto* field = fieldObj->AddComponent<InputField>();
    GameObject* fieldText = fieldObj->CreateChild("Text");
    fieldText->rect.StretchFull();
    fieldText->rect.sizeDelta = {-28, 0};
    field->textComponent = FittedLabel(fieldText, "", 24, kInk, TextAnchor::MiddleLeft);
    GameObject* hint = fieldObj->CreateChild("Placeholder");
    hint->rect.StretchFull();
    hint->rect.sizeDelta = {-28, 0};
    field->placeholder = FittedLabel(hint, "Path of a picture file", 24, kMuted, TextAnchor::MiddleLeft);

    for (const fs::path& file : files) {
        GameObject* row = content->CreateChild(file.filename().string());
        row->rect.sizeDelta = {0, 48};
        Fill(row, kRow, 10, true);
        GameObject* name = row->CreateChild("Text");
        name->rect.StretchFull();
        name->rect.sizeDelta = {-28, 0};
        FittedLabel(name, file.filename().string(), 22, kInk, TextAnchor::MiddleLeft);
        row->AddComponent<Button>()->onClick.AddListener(
            [field, path = file.string()] { field->SetText(path); });
    }

    // The answer goes once, and the chooser with it.
    auto finish = [this, root = Ref<GameObject>(root),
                   answer = std::move(answer)](std::optional<std::string> path) {
        // The buttons and `cancel_` hold separate copies of this closure, so the dialog itself
        // marks whether it has ended. A late call must stop here, before it clears a slot that may
        // already serve a newer dialog.
        if (!root || root->destroyed()) return;
        *cancel_ = nullptr;
        // The slot and the dialog go before the answer runs, so an answer that opens another
        // chooser doesn't have it torn down.
        engine_.Destroy(root.get());
        if (answer) answer(std::move(path));
    };
    // Has to come first: it creates the slot that the next line writes to.
    CatchBackKey();
    *cancel_ = [finish] { finish(std::nullopt); };
    Action(box, "Cancel", "CANCEL", {0.5f, 0}, {-130, 26}, {220, 64}, kCancel, kInk)
        ->onClick.AddListener([finish] { finish(std::nullopt); });
    Action(box, "Choose", "CHOOSE", {0.5f, 0}, {130, 26}, {220, 64}, kChoose, kInk)
        ->onClick.AddListener([finish, field] {
            // With an empty field the press does nothing and the dialog stays open.
            if (!field->text.empty()) finish(field->text);
        });
}

// The systems run before every Update, so the scene under the chooser never sees the press.
void FolderGallery::CatchBackKey() {
    // The system is added once; later choosers only refill the slot.
    if (cancel_) return;
    cancel_ = std::make_shared<std::function<void()>>();
    // Holds the slot weakly, so the system idles once its owner is gone.
    engine_.AddSystem([&engine = engine_, weak = std::weak_ptr(cancel_)] {
        auto cancel = weak.lock();
        if (!cancel || !*cancel || !engine.input.GetBackKeyDown()) return;
        engine.input.backDown = false;
        // Runs a copy, because the closure clears the slot it was stored in and would otherwise
        // destroy itself while running.
        auto answerNoPath = *cancel;
        answerNoPath();
    });
}

std::shared_ptr<Texture> FolderGallery::LoadImageAtPath(const std::string& path) {
    return SdlImageDecoder().LoadFile(path);
}

}  // namespace engine
