#pragma once
// Opens an address in the system browser, for sign-in flows that send the player to a provider's page.
// Tests install a browser of their own that follows the address itself.
#include <string>

namespace engine {

class Browser {
public:
    virtual ~Browser() = default;
    // False when no browser could be started; it returns without waiting for the page. May be called
    // from any thread.
    virtual bool Open(const std::string& url) = 0;
};

// The desktop's browser through `xdg-open`, given the address as one argument (never through a shell).
class XdgBrowser : public Browser {
public:
    bool Open(const std::string& url) override;
};

}  // namespace engine
