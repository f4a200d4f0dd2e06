/*
 * Moves the function to the heap so that it can pass through the C timer callback as a plain
 * pointer, then runs it once and frees it.
 */
#include "platform/web/browser_timer.h"

#include <emscripten/eventloop.h>

#include <memory>

namespace engine {

void RunLater(double seconds, std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    emscripten_set_timeout(
        [](void* data) {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
            (*run)();
        },
        seconds * 1000, held);
}

}  // namespace engine
