#include "platform/web/web_gallery.h"

#include <emscripten.h>

#include <filesystem>
#include <system_error>

#include "platform/core/log.h"
#include "platform/desktop/sdl_image_decoder.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

WebGallery* choosing = nullptr;  // the gallery whose chooser is open

// The chooser must open in the frame that follows a tap: the browser opens it only while the tap's
// activation lasts. A picture is read whole, so one far larger than a photo is refused.
// (Plain functions: an EM_JS body passes through the C preprocessor, which breaks arrow functions.)
// clang-format off
EM_JS(void, OpenFileChooser, (const char* accept, const char* folder), {
    var input = document.createElement('input');
    input.type = 'file';
    input.accept = UTF8ToString(accept);
    input.style.display = 'none';
    var dir = UTF8ToString(folder);
    var answered = false;
    var answer = function(path) {
        if (answered) return;
        answered = true;
        input.remove();
        Module.ccall('velmora_gallery_answered', null, ['string'], [path]);
    };
    input.addEventListener('cancel', function() { answer(""); });
    input.addEventListener('change', function() {
        var file = input.files && input.files[0];
        if (!file) return answer("");
        if (file.size > 32 * 1024 * 1024) {
            console.error('The picture is too large to use (' + file.size + ' bytes)');
            return answer("");
        }
        file.arrayBuffer().then(function(bytes) {
            var kinds = {'image/png': '.png', 'image/jpeg': '.jpg', 'image/gif': '.gif', 'image/bmp': '.bmp'};
            var path = dir + '/picture-' + Date.now() + (kinds[file.type] || "");
            try {
                if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
                FS.writeFile(path, new Uint8Array(bytes));
            } catch (err) {
                console.error('The picture could not be kept: ' + err);
                return answer("");
            }
            answer(path);
        }, function(err) {
            console.error('The picture could not be read: ' + err);
            answer("");
        });
    });
    document.body.appendChild(input);
    input.click();
});
// clang-format on

bool InFolder(const std::string& path) {
    return fs::path(path).parent_path() == fs::path(WebGallery::kFolder);
}

}  // namespace

WebGallery::~WebGallery() {
    if (choosing == this) choosing = nullptr;
}

void WebGallery::PickImage(const std::string&, const std::string& mimeType, Answer answer) {
    // A chooser left open without an answer (browsers without the cancel event) is forgotten.
    pending_ = std::move(answer);
    choosing = this;
    OpenFileChooser(mimeType.c_str(), kFolder);
}

void WebGallery::Answered(const std::string& path) {
    if (!choosing || !choosing->pending_) return;
    Answer answer = std::move(choosing->pending_);
    choosing->pending_ = nullptr;
    choosing = nullptr;
    answer(path.empty() ? std::nullopt : std::optional<std::string>(path));
}

std::shared_ptr<Texture> WebGallery::LoadImageAtPath(const std::string& path) {
    std::shared_ptr<Texture> texture = SdlImageDecoder().LoadFile(path);
    if (!InFolder(path)) return texture;
    std::error_code ec;
    if (!texture) {
        fs::remove(path, ec);
        return nullptr;
    }
    for (const auto& entry : fs::directory_iterator(kFolder, ec))
        if (entry.path() != fs::path(path)) fs::remove(entry.path(), ec);
    return texture;
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void velmora_gallery_answered(const char* path) {
    engine::WebGallery::Answered(path ? path : "");
}
