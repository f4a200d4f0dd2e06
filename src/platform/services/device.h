#pragma once
// The device and app the game runs on: identity, clock, and the browser and quit actions.
#include <chrono>
#include <string>

#include "platform/services/device_clock.h"

namespace engine {

// What the app runs on; phones where the game is released, the OS of a desktop build otherwise.
enum class PlatformKind { Android, IPhone, Linux, Windows, MacOS };

// The app's package id unless a setting names another.
inline constexpr const char* kDefaultPackageIdentifier = "com.velmora.game";

// "Android", "IPhone", "Linux", "Windows", "MacOS".
const char* PlatformKindName(PlatformKind kind);

class Device {
public:
    virtual ~Device() = default;

    // Identity: a per-installation id (stable across runs), the app's package id, and the platform.
    virtual const std::string& UniqueIdentifier() = 0;
    virtual const std::string& PackageIdentifier() const = 0;
    virtual PlatformKind Platform() const = 0;

    // The clock (see DeviceClock): the system clock until set, then exactly what was set and shifted.
    virtual std::chrono::system_clock::time_point NowUtc() const = 0;
    virtual LocalTime NowLocal() const = 0;
    virtual void SetClock(std::chrono::system_clock::time_point utc, int utcOffsetMinutes) = 0;
    // False, with the clock unchanged, when the result would be outside the range it holds.
    virtual bool ShiftClock(double seconds) = 0;

    // Actions. OpenURL hands an address to the browser or store; Quit asks the runner to end the app at
    // its next chance (the call itself returns normally).
    virtual void OpenURL(const std::string& url) = 0;
    virtual void Quit() = 0;
    virtual bool QuitRequested() const = 0;
};

}  // namespace engine
