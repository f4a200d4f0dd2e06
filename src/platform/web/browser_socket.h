#pragma once
// A WebSocket of the page (the browser's own, through <emscripten/websocket.h>): text frames only.
// The browser answers the server's pings itself and shows them to no one, and it cannot send a ping.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class BrowserSocket : public std::enable_shared_from_this<BrowserSocket> {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(std::string text)> message;
        // Once, at the end, whether or not it had opened; 1006 for a connection that just broke.
        std::function<void(unsigned short code, std::string reason)> closed;
    };

    // Starts connecting to `url` (ws:// or wss://), offering `protocols` (comma-separated; empty: none).
    // The handlers run from the browser's event loop, never inside a call of this class. Null when the
    // browser refuses the address outright.
    static std::shared_ptr<BrowserSocket> Open(const std::string& url, Handlers handlers,
                                               const std::string& protocols = "");
    ~BrowserSocket();
    BrowserSocket(const BrowserSocket&) = delete;
    BrowserSocket& operator=(const BrowserSocket&) = delete;

    // Queued behind the text sent before; false once the socket is closing.
    bool Send(const std::string& text);
    // The browser still sends what was queued, then the close frame. The closed handler runs when the
    // server has answered (or the connection broke).
    void Close(unsigned short code = 1000);
    // No handler runs from here on; the socket is closed if still open.
    void Forget();

private:
    BrowserSocket() = default;
    static int OnOpen(int, const void* event, void* self);
    static int OnMessage(int, const void* event, void* self);
    static int OnClose(int, const void* event, void* self);

    int handle_ = 0;
    bool closing_ = false;
    Handlers handlers_;
    // The socket keeps itself alive while the browser may still call it back.
    std::shared_ptr<BrowserSocket> self_;
};

}  // namespace engine
