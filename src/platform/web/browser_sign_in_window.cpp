/*
 * Opens the sign-in window and polls it through a chain of one-shot timers until it has an answer,
 * the time runs out or the caller no longer wants one. A single shared Watch passes from timer to
 * timer and is freed with the last of them.
 */
#include "platform/web/browser_sign_in_window.h"

#include <emscripten.h>

#include <memory>

#include "platform/net/http_exchange.h"
#include "platform/web/browser_timer.h"

// web_library.js
extern "C" {
int velmora_sign_in_open(const char* url);
int velmora_sign_in_state();
void velmora_sign_in_close();
}

namespace engine {

namespace {

// The window is looked at every quarter second.
constexpr double kPollSeconds = 0.25;

struct Watch {
    double left;
    std::function<bool()> wanted;
    std::function<void(std::optional<SignInAnswer>)> answer;
};

void Look(std::shared_ptr<Watch> watch) {
    // Asked before the state, so an answer that has already come in is dropped too once the caller
    // wants none.
    if (!watch->wanted()) return velmora_sign_in_close();
    const int state = velmora_sign_in_state();
    // Time is counted in polls, not read from a clock: a limit of 60 seconds allows 240 more waits
    // of 0.25 before the next look gives up.
    if (state < 0 && watch->left > 0) {
        watch->left -= kPollSeconds;
        return RunLater(kPollSeconds, [watch] { Look(watch); });
    }
    velmora_sign_in_close();
    if (state <= 0) return watch->answer(std::nullopt);  // closed, or the time is up
    watch->answer(ParseQuery(emscripten_run_script_string("Module.velmoraSignInAnswer || ''")));
}

}  // namespace

std::string SignInRedirectUri() {
    return emscripten_run_script_string("location.origin + location.pathname");
}

bool OpenSignInWindow(const std::string& url, double timeoutSeconds, std::function<bool()> wanted,
                      std::function<void(std::optional<SignInAnswer>)> answer) {
    if (!velmora_sign_in_open(url.c_str())) return false;
    auto watch = std::make_shared<Watch>(Watch{timeoutSeconds, std::move(wanted), std::move(answer)});
    RunLater(kPollSeconds, [watch] { Look(watch); });
    return true;
}

}  // namespace engine
