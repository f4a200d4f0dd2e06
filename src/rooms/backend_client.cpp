/*
 * Turns sign-in, room and listing requests into POSTs over the transport, and their JSON answers
 * into typed results or a BackendError. Call makes the POSTs and reports a transport failure, a
 * status other than 200 and an answer that is no JSON object alike as errors. A sign-in stores the
 * session token that later calls send and the credentials that RenewOn replays when a room call or
 * listing meets a 401. A room call has two steps: the POST yields a seat, then the transport opens
 * a socket for it, which is handed out as a RoomConnection.
 */
#include "rooms/backend_client.h"

#include <algorithm>

namespace Morvane {

using nlohmann::json;

namespace {

// A key listed twice keeps its last value.
TextMap ToMap(const BackendMap& map) {
    TextMap texts;
    for (const auto& [key, value] : map) texts[key] = value;
    return texts;
}

// The caller gets the answer's own error text where ReadError finds one. Without it, a 503 gives
// the short text "The server answered 503", and the full text adds the call and "HTTP 503" in
// front.
BackendError Failure(const std::string& call, unsigned status, const json& doc) {
    std::string text = ReadError(doc);
    if (text.empty()) text = "The server answered " + std::to_string(status);
    return {text, call + ": HTTP " + std::to_string(status) + ": " + text, status};
}

// An answer that came as JSON of the wrong shape.
BackendError Unreadable(const std::string& call, const std::string& why) {
    // The status is 200 because HTTP itself succeeded, so RenewOn, which looks for 401, doesn't
    // sign in again over a malformed answer.
    return {"The server's answer could not be read", call + ": malformed answer: " + why, 200};
}

// A room connection over the transport's socket: messages framed as the room server frames them.
class SocketRoomConnection final : public RoomConnection {
public:
    explicit SocketRoomConnection(std::shared_ptr<engine::RoomSocket> socket) : socket_(std::move(socket)) {}

    void Send(const RoomMessage& message) override { socket_->Send(EncodeMessage(message)); }

    void OnMessage(MessageHandler handler) override {
        socket_->OnFrame([handler = std::move(handler)](const std::string& frame) {
            // The handler runs for a frame that doesn't decode too: value_or passes on a blank
            // message instead of dropping the frame.
            handler(DecodeMessage(frame, FrameLimits::None(), nullptr).value_or(RoomMessage{}));
        });
    }

    bool Connected() const override { return socket_->Connected(); }
    void Disconnect() override { socket_->Disconnect(); }

private:
    std::shared_ptr<engine::RoomSocket> socket_;
};

}  // namespace

// transport_ is declared before sessionChanged_ and so is built first, from options that are still
// whole; the move afterwards takes just the callback.
BackendClient::BackendClient(const std::string& serverUrl, engine::MainThreadQueue& mainThread,
                             BackendOptions options)
    : transport_(engine::MakeBackendTransport(serverUrl, mainThread, options)),
      sessionChanged_(std::move(options.sessionChanged)) {}

BackendClient::~BackendClient() = default;

void BackendClient::Call(const std::string& target, std::string body, const std::string& token,
                         std::function<void(std::optional<BackendError>, const json&)> done) {
    transport_->Post(target, std::move(body), token,
                     [target, done = std::move(done)](unsigned status, std::string answer,
                                                      std::optional<BackendError> error) {
                         // Parsing with exceptions off turns a body that isn't JSON into a
                         // discarded value. That is no object, so the next check reports it as a
                         // failure even with status 200.
                         json doc = error ? json() : json::parse(answer, nullptr, false);
                         if (!error && (status != 200 || !doc.is_object()))
                             error = Failure("POST " + target, status, doc);
                         done(error, doc);
                     });
}

// Nothing is stored until the answer has been read and holds a token, so a failed sign-in leaves
// the earlier session, user id and renewal credentials as they were.
void BackendClient::SignIn(const std::string& gameId, const std::string& connectionKind,
                           const BackendMap& authentication, Done done) {
    Call(target::kSignIn, EncodeSignIn({gameId, connectionKind, ToMap(authentication)}), "",
         [this, credentials = Credentials{gameId, connectionKind, authentication}, done = std::move(done)](
             std::optional<BackendError> error, const json& doc) {
             std::string why;
             std::optional<SignInAnswer> answer;
             if (!error) answer = ReadSignInAnswer(doc, why);
             if (!error && !answer) error = Unreadable("POST /auth", why);
             if (!error && answer->sessionToken.empty())
                 error = BackendError{"The server answered without a session", "POST /auth: no sessionToken",
                                      200};
             if (!error) {
                 userId_ = answer->userId;
                 userName_ = answer->username;
                 renewal_ = credentials;
                 // Comes after the user and the credentials are stored, because it calls
                 // sessionChanged_ at once, and before done, so that a call made from done already
                 // sends the new token.
                 SetSession(answer->sessionToken);
             }
             done(error);
         });
}

void BackendClient::ChangePassword(const std::string& password, Done done) {
    Call(target::kPassword, EncodePassword(password), sessionToken_,
         [this, password, done = std::move(done)](std::optional<BackendError> error, const json&) {
             // The whole authentication is replaced, so extra entries of a registration, such as
             // "register", are not sent again at a renewal. If a sign-out cleared renewal_
             // meanwhile, it stays cleared; if the change failed, the old password stays in use.
             if (!error && renewal_)
                 renewal_->authentication = {{"username", userName_}, {"password", password}};
             done(error);
         });
}

void BackendClient::SignOut(Done done) {
    // Copied first, since SetSession("") below clears the member before the POST that needs the
    // token. With renewal_ reset as well, a late 401 of another call can't sign the user back in.
    std::string token = sessionToken_;
    // Forgotten here at once: whatever the server says, this session is not used again.
    renewal_.reset();
    userId_.clear();
    SetSession("");
    Call(target::kSignOut, "{}", token,
         [done = std::move(done)](std::optional<BackendError> error, const json&) { done(error); });
}

void BackendClient::SetSession(std::string token) {
    sessionToken_ = std::move(token);
    // The member is updated first, so a listener that asks SessionToken() gets the same token it
    // was told.
    if (sessionChanged_) sessionChanged_(sessionToken_);
}

// After true the caller must not report its result: `then` takes over and either repeats the call
// or reports the error. After false nothing was started and the caller reports it. A first 401
// thus renews, while a 401 on the repeated call has `retried` set and goes to the caller.
bool BackendClient::RenewOn(const std::optional<BackendError>& error, bool retried,
                            std::function<void(bool renewed)> then) {
    if (retried || !error || error->status != 401 || !renewal_) return false;
    // SignIn takes its arguments by reference and replaces renewal_ when it succeeds, so it is
    // given a copy.
    Credentials credentials = *renewal_;
    SignIn(credentials.gameId, credentials.connectionKind, credentials.authentication,
           [then = std::move(then)](std::optional<BackendError> failed) { then(!failed); });
    return true;
}

void BackendClient::CreateOrJoinRoom(const std::string& roomId, const std::string& roomType, bool visible,
                                     const BackendMap& roomData, const BackendMap& joinData, RoomDone done) {
    RoomCall(target::kCreateOrJoin,
             EncodeCreateOrJoin({roomId, roomType, visible, ToMap(roomData), ToMap(joinData)}),
             std::move(done), std::nullopt);
}

void BackendClient::JoinRoom(const std::string& roomId, const BackendMap& joinData, RoomDone done) {
    JoinRoom(roomId, joinData, std::nullopt, std::move(done));
}

void BackendClient::JoinRoom(const std::string& roomId, const BackendMap& joinData,
                             std::optional<size_t> have, RoomDone done) {
    RoomRequest request;
    request.roomId = roomId;
    request.joinData = ToMap(joinData);
    // The count of held messages is no part of this POST; RoomCall uses it when it opens the
    // socket.
    RoomCall(target::kJoin, EncodeJoin(request), std::move(done), have);
}

void BackendClient::RoomCall(const std::string& target, std::string body, RoomDone done,
                             std::optional<size_t> have, bool retried) {
    const std::string call = "POST " + target;
    // The one exit for a failed POST, a failed socket and a success, so a 401 from either step
    // leads to a renewal. The body is kept by value because the repeat sends it again, starting
    // over from the POST for a new seat.
    auto finish = [this, target, body, done, have, retried](std::shared_ptr<RoomConnection> connection,
                                                            std::optional<BackendError> error) {
        // Holds the first error: if the renewal fails, the caller hears why the room call was
        // refused, not why the sign-in was.
        auto again = [this, target, body, done, error, have](bool renewed) {
            if (renewed) return RoomCall(target, body, done, have, true);
            done(nullptr, error);
        };
        if (!RenewOn(error, retried, again)) done(connection, error);
    };
    // The token is read at the time of the call, so the repeat after a renewal sends the new one.
    Call(target, body, sessionToken_,
         [this, call, have, finish](std::optional<BackendError> error, const json& doc) {
             std::string why;
             std::optional<SeatAnswer> seat;
             if (!error) seat = ReadSeatAnswer(doc, why);
             if (!error && !seat) error = Unreadable(call, why);
             // An answer without a seat is a refusal in all but its status.
             if (!error && seat->seat.empty()) error = Failure(call, 200, doc);
             if (error) return finish(nullptr, error);
             transport_->Open(ConnectTarget(*seat, have), [finish](std::shared_ptr<engine::RoomSocket> socket,
                                                                   std::optional<BackendError> failed) {
                 if (failed) return finish(nullptr, failed);
                 finish(std::make_shared<SocketRoomConnection>(std::move(socket)), std::nullopt);
             });
         });
}

void BackendClient::ListRooms(const std::string& roomType, const BackendMap& criteria, int limit, int offset,
                              ListDone done) {
    // A negative limit or offset becomes 0; cast directly, -1 would turn into the largest size_t.
    ListRequest request{roomType, ToMap(criteria), size_t(std::max(0, limit)), size_t(std::max(0, offset))};
    List(EncodeList(request), std::move(done), false);
}

void BackendClient::List(std::string body, ListDone done, bool retried) {
    Call(target::kList, body, sessionToken_,
         [this, body, done, retried](std::optional<BackendError> error, const json& doc) {
             std::string why;
             std::optional<std::vector<RoomDescription>> rooms;
             if (!error) rooms = ReadRoomList(doc, why);
             // No list and no `why` is taken as a refusal inside a 200 answer, whose text Failure
             // looks for; with a `why` the answer had the wrong shape.
             if (!error && !rooms)
                 error = why.empty() ? Failure("POST /rooms/list", 200, doc)
                                     : Unreadable("POST /rooms/list", why);
             auto again = [this, body, done, error](bool renewed) {
                 if (renewed) return List(body, done, true);
                 done({}, error);
             };
             // On an error the caller gets an empty list beside it.
             if (!RenewOn(error, retried, again)) done(rooms.value_or(std::vector<RoomDescription>{}), error);
         });
}

}  // namespace Morvane
