/*
 * Checks that HealthCheckUrl turns a server setting into the full address of that server's health
 * page, with one row for each form of setting and an exact comparison of the result.
 */
#include "platform/net/server_address.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct AddressCase {
    const char* name;
    const char* setting;
    const char* healthCheck;
};

// Makes a failing row print its name instead of raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class HealthCheckUrlTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HealthCheckUrlTest, NamesTheHealthPageOfTheServerInEveryFormTheSettingTakes) {
    EXPECT_EQ(HealthCheckUrl(GetParam().setting), GetParam().healthCheck);
}

// The rows fix these rules: ws becomes http and wss becomes https, a setting without a scheme
// counts as http, /healthz replaces any path, a missing port is written out as 80 or 443, and an
// IPv6 host keeps its brackets.
INSTANTIATE_TEST_SUITE_P(
    Settings, HealthCheckUrlTest,
    ::testing::Values(AddressCase{"Http", "http://127.0.0.1:41717", "http://127.0.0.1:41717/healthz"},
                      AddressCase{"WebSocketWithAPath", "ws://rooms.example.org:8080/rooms/",
                                  "http://rooms.example.org:8080/healthz"},
                      AddressCase{"HostAlone", "192.168.1.20", "http://192.168.1.20:80/healthz"},
                      AddressCase{"HostAndPort", "192.168.1.20:41717", "http://192.168.1.20:41717/healthz"},
                      AddressCase{"Ipv6", "http://[::1]:9000", "http://[::1]:9000/healthz"},
                      AddressCase{"Https", "https://rooms.example.org:8443",
                                  "https://rooms.example.org:8443/healthz"},
                      AddressCase{"SecureWebSocketWithoutAPort", "wss://rooms.example.org/rooms",
                                  "https://rooms.example.org:443/healthz"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
