/*
 * Wraps one browser WebSocket handle in an object whose lifetime follows the connection. Open
 * registers static callbacks that get the object as a raw pointer and pass events on to the
 * caller's handlers. Close only starts the closing; the close event then clears the handlers and
 * drops the object's hold on itself. Once closing_ is set, by either side, Send and Close do
 * nothing.
 */
#include "platform/web/browser_socket.h"

#include <emscripten/websocket.h>

#include <utility>

namespace engine {

std::shared_ptr<BrowserSocket> BrowserSocket::Open(const std::string& url, Handlers handlers,
                                                   const std::string& protocols) {
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = protocols.empty() ? nullptr : protocols.c_str();
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attributes);
    if (handle <= 0) return nullptr;
    std::shared_ptr<BrowserSocket> socket(new BrowserSocket);
    socket->handle_ = handle;
    socket->handlers_ = std::move(handlers);
    // The callbacks below get a raw pointer, which this hold keeps valid even if the caller drops
    // the returned one; OnClose lets go of it.
    socket->self_ = socket;
    emscripten_websocket_set_onopen_callback(
        handle, socket.get(), [](int type, const EmscriptenWebSocketOpenEvent* e, void* self) -> EM_BOOL {
            return OnOpen(type, e, self);
        });
    emscripten_websocket_set_onmessage_callback(
        handle, socket.get(), [](int type, const EmscriptenWebSocketMessageEvent* e, void* self) -> EM_BOOL {
            return OnMessage(type, e, self);
        });
    // An error is always followed by the close, which says all there is to say.
    emscripten_websocket_set_onclose_callback(
        handle, socket.get(), [](int type, const EmscriptenWebSocketCloseEvent* e, void* self) -> EM_BOOL {
            return OnClose(type, e, self);
        });
    return socket;
}

// Runs no earlier than the end of OnClose, since self_ holds the object until then.
BrowserSocket::~BrowserSocket() {
    if (handle_ > 0) emscripten_websocket_delete(handle_);
}

bool BrowserSocket::Send(const std::string& text) {
    if (closing_ || handle_ <= 0) return false;
    return emscripten_websocket_send_utf8_text(handle_, text.c_str()) == EMSCRIPTEN_RESULT_SUCCESS;
}

void BrowserSocket::Close(unsigned short code) {
    if (closing_ || handle_ <= 0) return;
    closing_ = true;
    emscripten_websocket_close(handle_, code, "");
}

void BrowserSocket::Forget() {
    // Only the handlers go: the browser callbacks stay registered, so the close event still
    // arrives and releases self_.
    handlers_ = {};
    Close();
}

int BrowserSocket::OnOpen(int, const void*, void* self) {
    auto* socket = static_cast<BrowserSocket*>(self);
    if (socket->handlers_.opened) socket->handlers_.opened();
    return EM_TRUE;
}

int BrowserSocket::OnMessage(int, const void* event, void* self) {
    auto* socket = static_cast<BrowserSocket*>(self);
    const auto& e = *static_cast<const EmscriptenWebSocketMessageEvent*>(event);
    // A text frame comes with its terminating NUL counted in.
    std::string text(reinterpret_cast<const char*>(e.data), e.numBytes);
    // A text frame "hi" arrives as 3 bytes and is handed on as 2; a binary frame keeps its bytes
    // as they came.
    if (e.isText && !text.empty() && text.back() == '\0') text.pop_back();
    if (socket->handlers_.message) socket->handlers_.message(std::move(text));
    return EM_TRUE;
}

int BrowserSocket::OnClose(int, const void* event, void* self) {
    auto* socket = static_cast<BrowserSocket*>(self);
    const auto& e = *static_cast<const EmscriptenWebSocketCloseEvent*>(event);
    socket->closing_ = true;
    // Taken out before the call, so it runs at most once, and what the other handlers captured is
    // released even if the closed handler keeps the socket.
    auto closed = std::move(socket->handlers_.closed);
    socket->handlers_ = {};
    if (closed) closed(e.code, e.reason);
    // The last hold may go here: the browser calls nothing more on this handle.
    auto keep = std::move(socket->self_);
    return EM_TRUE;
}

}  // namespace engine
