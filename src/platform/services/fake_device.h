#pragma once
// A recording Device for tests: fixed identity, a clock that stands still at a fixed moment until the test
// sets or shifts it, and a record of opened addresses and quit calls.
#include <string>
#include <vector>

#include "platform/services/device.h"

namespace engine {

class FakeDevice : public Device {
public:
    static constexpr const char* kDefaultIdentifier = "0123456789abcdef0123456789abcdef";

    // Runs as the phone build would (Android). The clock starts at 2026-01-15 12:00:00 UTC with offset 0, so
    // no test depends on the real date.
    explicit FakeDevice(std::string identifier = kDefaultIdentifier);

    const std::string& UniqueIdentifier() override { return identifier_; }
    const std::string& PackageIdentifier() const override { return packageIdentifier_; }
    PlatformKind Platform() const override { return platform_; }
    void SetPackageIdentifier(std::string id) { packageIdentifier_ = std::move(id); }
    void SetPlatform(PlatformKind kind) { platform_ = kind; }

    std::chrono::system_clock::time_point NowUtc() const override { return clock_.NowUtc(); }
    LocalTime NowLocal() const override { return clock_.NowLocal(); }
    void SetClock(std::chrono::system_clock::time_point utc, int utcOffsetMinutes) override {
        clock_.Set(utc, utcOffsetMinutes);
    }
    bool ShiftClock(double seconds) override { return clock_.Shift(seconds); }

    void OpenURL(const std::string& url) override { openedUrls_.push_back(url); }
    void Quit() override { ++quitCalls_; }
    bool QuitRequested() const override { return quitCalls_ > 0; }

    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }
    int QuitCalls() const { return quitCalls_; }

private:
    std::string identifier_;
    std::string packageIdentifier_ = kDefaultPackageIdentifier;
    PlatformKind platform_ = PlatformKind::Android;
    DeviceClock clock_;
    std::vector<std::string> openedUrls_;
    int quitCalls_ = 0;
};

}  // namespace engine
