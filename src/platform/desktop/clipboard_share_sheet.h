#pragma once
// The desktop's stand-in for a share sheet: the text goes to the clipboard, for the player to paste
// wherever they share things.
#include "platform/services/share_sheet.h"

namespace engine {

class ClipboardShareSheet : public ShareSheet {
public:
    Result Share(const std::string& subject, const std::string& title, const std::string& text) override;
};

}  // namespace engine
