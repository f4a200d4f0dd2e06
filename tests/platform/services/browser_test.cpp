#include "platform/services/browser.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Only web addresses reach xdg-open: anything else could make it open a file or start a program.
TEST(XdgBrowser, RefusesWhatIsNotAWebAddress) {
    XdgBrowser browser;
    for (const char* url :
         {"file:///etc/passwd", "--help", "javascript:alert(1)", "", "mailto:a@example.com"})
        EXPECT_FALSE(browser.Open(url)) << url;
}

}  // namespace
}  // namespace engine
