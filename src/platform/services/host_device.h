#pragma once
// The device of desktop and headless runs: its id kept in the data folder, the host OS as platform, the
// system clock until set. OpenURL and Quit only log and record; a front end that can open a browser
// overrides OpenURL (passing the address to the OS as data, never through a shell).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/device.h"

namespace engine {

class HostDevice : public Device {
public:
    static constexpr const char* kIdentifierFile = "device_id";

    explicit HostDevice(std::filesystem::path dataDir,
                        std::string packageIdentifier = kDefaultPackageIdentifier);

    // 32 hex digits, made on first use and stored in <data dir>/device_id, read back from then on. A
    // damaged file is kept aside as device_id.damaged; if the folder can't be written the id lasts this run.
    const std::string& UniqueIdentifier() override;
    const std::string& PackageIdentifier() const override { return packageIdentifier_; }
    PlatformKind Platform() const override;

    std::chrono::system_clock::time_point NowUtc() const override { return clock_.NowUtc(); }
    LocalTime NowLocal() const override { return clock_.NowLocal(); }
    void SetClock(std::chrono::system_clock::time_point utc, int utcOffsetMinutes) override {
        clock_.Set(utc, utcOffsetMinutes);
    }
    bool ShiftClock(double seconds) override { return clock_.Shift(seconds); }

    void OpenURL(const std::string& url) override;
    void Quit() override;
    bool QuitRequested() const override { return quitRequested_; }

    // Every address OpenURL was given, in order.
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

private:
    std::string LoadOrCreateIdentifier() const;

    std::filesystem::path dataDir_;
    std::string packageIdentifier_;
    std::string identifier_;  // empty until first asked for
    DeviceClock clock_;
    std::vector<std::string> openedUrls_;
    bool quitRequested_ = false;
};

}  // namespace engine
