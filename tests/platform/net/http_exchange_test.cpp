/*
 * Checks which addresses may carry credentials, that form fields survive encoding and decoding,
 * and how a real exchange reports success, an oversized body and an abort. The first two tests
 * work on literal strings. The last starts a ProviderFixture, which answers from its own thread,
 * and sets its routes before sending HttpExchange there.
 */
#include "platform/net/http_exchange.h"

#include <gtest/gtest.h>

#include "platform/net/provider_fixture.h"

namespace engine {
namespace {

TEST(HttpExchange, CredentialsTravelOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://graph.example.com/me", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.4.5.6/token", true},
        {"http://localhost:99/x", true},
        {"http://[::1]:5000/x", true},
        {"http://[::1]/x", true},
        {"http://graph.example.com/me", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"http://127.0.0.1@evil.example/x", false},
        {"http://127.0.0.256/x", false},
        {"http://128.0.0.1/x", false},
        {"http://[::1].evil.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SecureOrLoopback(c.url), c.allowed) << c.url;
}

TEST(HttpExchange, FormsEncodeAndQueriesDecodeEveryByte) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"redirect_uri", "http://127.0.0.1:5/cb?x=1&y=2"},
        {"scope", "openid email"},
        {"odd", "a+b%c=d\xC3\xA9"}};
    std::string form = FormEncode(fields);
    EXPECT_EQ(form.find(' '), std::string::npos);
    // Three fields need two separators, so the '&' inside redirect_uri must have been escaped.
    EXPECT_EQ(std::count(form.begin(), form.end(), '&'), 2);
    auto back = ParseQuery(form);
    for (const auto& [name, value] : fields) EXPECT_EQ(back[name], value) << name;
    // What browsers send: '+' for a space, a bare name, an empty pair, a broken escape kept as it is.
    EXPECT_EQ(ParseQuery("a=x+y&flag&&b=%zz%4"),
              (std::map<std::string, std::string>{{"a", "x y"}, {"flag", ""}, {"b", "%zz%4"}}));
}

TEST(HttpExchange, PostsTheBodyAndBoundsTheAnswer) {
    testing::ProviderFixture server;
    server.On("/echo", [](const testing::ProviderFixture::Request& r) {
        // The fixture stores header names in lower case, so "X-Probe" is looked up as "x-probe".
        return testing::ProviderFixture::Json(201, r.method + " " + r.body + " " + r.headers.at("x-probe"));
    });
    server.On("/big",
              [](const auto&) { return testing::ProviderFixture::Json(200, std::string(5000, 'x')); });
    HttpRequest post;
    post.method = "POST";
    post.url = server.Base() + "/echo";
    post.body = "a=1";
    post.headers = {"X-Probe: yes"};
    HttpResponse echoed = HttpExchange(post);
    EXPECT_TRUE(echoed.Answered()) << echoed.error;
    EXPECT_EQ(echoed.status, 201);
    EXPECT_EQ(echoed.body, "POST a=1 yes");

    HttpRequest big;
    big.url = server.Base() + "/big";
    // The 5000-byte answer passes this cap, and the exchange then fails with an empty body instead
    // of handing over the first 1000 bytes.
    big.maxBodyBytes = 1000;
    HttpResponse capped = HttpExchange(big);
    EXPECT_FALSE(capped.Answered());
    EXPECT_TRUE(capped.body.empty());

    // The flag is already set when the call begins, so the outcome does not depend on timing.
    std::atomic<bool> abort{true};
    HttpRequest aborted;
    aborted.url = server.Base() + "/echo";
    aborted.abort = &abort;
    EXPECT_EQ(HttpExchange(aborted).error, "aborted");
}

}  // namespace
}  // namespace engine
