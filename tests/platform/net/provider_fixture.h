/*
 * Lets sign-in code run over real sockets inside one test process. The server's constructor binds
 * a port and starts a thread that takes one connection at a time, parses the request, records it
 * and answers it from the route for its path, or with a 404. The test sets routes and reads
 * records from its own thread under the mutex that thread uses. The browser fetches each opened
 * address on a further thread, and LastPage waits until those fetches have stored their pages.
 */
#pragma once
// Stand-ins for the sign-in providers in tests: a plain HTTP/1.1 server on 127.0.0.1 (an ephemeral port)
// whose routes the test sets and which records every request, and a browser that follows the address it
// is given, redirects included, as a player's browser would.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_exchange.h"
#include "platform/services/browser.h"

namespace engine::testing {

class ProviderFixture {
public:
    struct Request {
        std::string method, path, query, body;
        std::map<std::string, std::string> headers;  // names in lower case
        // Only one source is read: a POST to /token?x=1 with the body a=2 gives the fields of a=2
        // and leaves x out.
        std::map<std::string, std::string> Form() const { return ParseQuery(method == "GET" ? query : body); }
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;
    };
    using Route = std::function<Reply(const Request&)>;

    ProviderFixture() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // sin_port is still zero here, so bind picks a free port and getsockname writes it back
        // into a. The first call to fail ends the chain, leaving port_ at 0 and no thread running.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    ~ProviderFixture() {
        // The order matters: the flag ends Loop, the join waits until it has stopped using fd_,
        // and only then is the socket closed. After a failed constructor there is no thread to
        // join.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void On(const std::string& path, Route route) {
        std::lock_guard lock(mutex_);
        // Setting a path again replaces its route; a request already being answered keeps the copy
        // Serve took.
        routes_[path] = std::move(route);
    }
    std::vector<Request> Requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Request> out;
        for (const auto& r : requests_)
            if (r.path == path) out.push_back(r);
        return out;
    }
    static Reply Json(int status, std::string body) {
        return {status, std::move(body), {"Content-Type: application/json"}};
    }

private:
    void Loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets an idle loop come back to look at stop_; a wait without a limit
            // would hang the destructor's join.
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Each recv gives up after 2 s, so a client that connects and stays silent cannot hold
            // the only server thread for good.
            timeval limit{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Serve(client);
            ::close(client);
        }
    }
    void Serve(int client) {
        std::string data;
        char buffer[4096];
        size_t headEnd;
        // The head may come in several pieces. The search covers all the data so far, so a blank
        // line split between two reads is still found.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, size_t(n));
        }
        Request request;
        std::string head = data.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        request.method = line.substr(0, line.find(' '));
        std::string target = line.substr(line.find(' ') + 1);
        // The last space cuts off the version: "GET /auth?code=1 HTTP/1.1" gives the target
        // /auth?code=1, then the path /auth and the query code=1.
        target = target.substr(0, target.rfind(' '));
        request.path = target.substr(0, target.find('?'));
        if (target.find('?') != std::string::npos) request.query = target.substr(target.find('?') + 1);
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            // head stops before the blank line, so its last header has no line end of its own; at
            // then moves past head.size() and the loop ends.
            if (end == std::string::npos) end = head.size();
            std::string h = head.substr(at, end - at);
            if (size_t colon = h.find(':'); colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                // tolower is undefined for negative values, which a plain char may hold, hence the
                // cast.
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                size_t v = h.find_first_not_of(' ', colon + 1);
                request.headers[name] = v == std::string::npos ? "" : h.substr(v);
            }
            at = end + 2;
        }
        size_t length =
            request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        // The reads for the head may already have brought in part or all of the body; the loop
        // below fetches only the rest.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < length) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.body.append(buffer, size_t(n));
        }
        Route route;
        {
            // The request is recorded before the reply goes out, so a test that has its answer
            // also finds the request. The route is copied and called after the lock is released,
            // so it may itself call On or Requests without a deadlock.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (auto it = routes_.find(request.path); it != routes_.end()) route = it->second;
        }
        Reply reply = route ? route(request) : Reply{404, "{}", {}};
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                          " X\r\nConnection: close\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\n";
        for (const auto& h : reply.headers) out += h + "\r\n";
        out += "\r\n" + reply.body;
        ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    // Guards routes_ and requests_; mutable so that the const Requests can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// A player's browser: fetches the address on a thread of its own and follows redirects, so a provider's
// redirect reaches the app's loopback listener for real. One that `abandons` records the address only.
class FollowingBrowser : public Browser {
public:
    bool abandons = false;
    // When false, Open still records the address but reports failure and fetches nothing, whatever
    // abandons says.
    bool opens = true;

    // Destroying a thread that was not joined would end the process; curl's 5 s limit bounds each
    // wait.
    ~FollowingBrowser() override {
        for (auto& t : threads_) t.join();
    }
    bool Open(const std::string& url) override {
        std::lock_guard lock(state_->mutex);
        state_->opened.push_back(url);
        if (!opens) return false;
        if (!abandons) {
            // Counted before the thread starts, so a LastPage called straight after Open already
            // has something to wait for.
            ++state_->following;
            // The thread holds its own copy of url, since the caller's string may be gone before
            // the fetch begins.
            threads_.emplace_back([state = state_, url] { Follow(*state, url); });
        }
        return true;
    }
    std::vector<std::string> Opened() const {
        std::lock_guard lock(state_->mutex);
        return state_->opened;
    }
    // The page the browser last ended on, once the pages it is still fetching have come (the app may
    // finish its sign-in before the browser has read the listener's answer); at most 5 s are waited.
    std::string LastPage() const {
        std::unique_lock lock(state_->mutex);
        state_->followed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->following == 0; });
        return state_->page;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> opened;
        std::string page;
        int following = 0;  // addresses being fetched
        std::condition_variable followed;
    };
    static size_t Collect(char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        // Any other count would make curl abort the transfer as a failed write.
        return size * count;
    }
    static void Follow(State& state, const std::string& url) {
        CURL* e = curl_easy_init();
        std::string page;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 5000L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &page);
        // The result is not looked at: a failed fetch also stores what it got and lowers the
        // count, so LastPage need not wait out its limit.
        curl_easy_perform(e);
        curl_easy_cleanup(e);
        // Locked only after the transfer, so Open and Opened are not held up while a page is being
        // fetched.
        std::lock_guard lock(state.mutex);
        state.page = page;
        --state.following;
        state.followed.notify_all();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::thread> threads_;
};

}  // namespace engine::testing
