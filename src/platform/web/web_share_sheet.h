#pragma once
// Sharing from a page: the Web Share API's sheet where the browser has one (phones), else the text on
// the clipboard, which the screen then says.
#include <string>

#include "platform/services/share_sheet.h"

namespace engine {

class WebShareSheet : public ShareSheet {
public:
    Result Share(const std::string& subject, const std::string& title, const std::string& text) override;
};

}  // namespace engine
