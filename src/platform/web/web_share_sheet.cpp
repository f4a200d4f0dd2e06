#include "platform/web/web_share_sheet.h"

#include <emscripten.h>

namespace engine {
namespace {

// 0: the share sheet opened, 1: copied, 2: neither. Both browser calls need the tap's activation,
// which lasts into the frame that handles the tap. The clipboard API is asynchronous: its rare
// failure can only be logged. Pages outside a secure context have neither, only the old copy command.
// clang-format off
EM_JS(int, ShareFromPage, (const char* subject, const char* text), {
    var data = {title: UTF8ToString(subject), text: UTF8ToString(text)};
    if (navigator.share && (!navigator.canShare || navigator.canShare(data))) {
        try {
            navigator.share(data).catch(function(err) {
                if (err.name != 'AbortError') console.error('The share sheet failed: ' + err);
            });
            return 0;
        } catch (err) {
            console.error('The share sheet failed: ' + err);
        }
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(data.text).catch(function(err) {
            console.error('The text could not be copied: ' + err);
        });
        return 1;
    }
    var area = document.createElement('textarea');
    area.value = data.text;
    area.setAttribute('readonly', 'readonly');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    var copied = false;
    try {
        copied = document.execCommand('copy');
    } catch (err) {
        console.error('The text could not be copied: ' + err);
    }
    area.remove();
    return copied ? 1 : 2;
});
// clang-format on

}  // namespace

ShareSheet::Result WebShareSheet::Share(const std::string& subject, const std::string&,
                                        const std::string& text) {
    switch (ShareFromPage(subject.c_str(), text.c_str())) {
        case 0:
            return Result::Shown;
        case 1:
            return Result::Copied;
        default:
            return Result::Failed;
    }
}

}  // namespace engine
