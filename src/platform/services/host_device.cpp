#include "platform/services/host_device.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <system_error>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr size_t kIdentifierBytes = 16;  // written as 32 hex digits

bool IsIdentifier(const std::string& text) {
    return text.size() == kIdentifierBytes * 2 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string NewIdentifier() {
    std::array<unsigned, kIdentifierBytes / sizeof(unsigned)> words{};
    try {
        std::random_device device;  // the OS entropy source on every platform we build for
        for (auto& word : words) word = device();
    } catch (const std::exception& e) {
        // Practically unreachable; a clock-seeded id still tells installations apart.
        Log::Warning(std::string("No system random source for the device id: ") + e.what());
        std::mt19937 fallback(
            static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count() ^
                                  std::chrono::steady_clock::now().time_since_epoch().count()));
        for (auto& word : words) word = fallback();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned word : words) {
        for (size_t i = 0; i < sizeof(unsigned); ++i) {
            unsigned byte = (word >> (8 * i)) & 0xffu;
            id += kHex[byte >> 4];
            id += kHex[byte & 0xfu];
        }
    }
    return id;
}

// The file's text without trailing white space, or nullopt when it can't be read. The id is 32 digits: a
// file much longer than that, or one that isn't a regular file, is not an id.
std::optional<std::string> ReadTrimmed(const fs::path& path) {
    std::optional<std::string> content = ReadRegularFile(path.string(), 4096);
    if (!content) return std::nullopt;
    while (!content->empty() && std::isspace(static_cast<unsigned char>(content->back())))
        content->pop_back();
    return content;
}

// Moves a damaged id file aside under the first free name of device_id.damaged, device_id.damaged-2, ...:
// a hard link never replaces an existing name, so every earlier copy stays as it was.
std::optional<fs::path> MoveAside(const fs::path& path, std::error_code& error) {
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path;
        aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            fs::remove(path, error);
            return aside;
        }
        if (errno != EEXIST) break;
    }
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
}

}  // namespace

HostDevice::HostDevice(std::filesystem::path dataDir, std::string packageIdentifier)
    : dataDir_(std::move(dataDir)), packageIdentifier_(std::move(packageIdentifier)) {}

const std::string& HostDevice::UniqueIdentifier() {
    if (identifier_.empty()) identifier_ = LoadOrCreateIdentifier();
    return identifier_;
}

PlatformKind HostDevice::Platform() const {
#if defined(__ANDROID__)
    return PlatformKind::Android;
#elif defined(_WIN32)
    return PlatformKind::Windows;
#elif defined(__APPLE__)
    return PlatformKind::MacOS;
#else
    return PlatformKind::Linux;
#endif
}

void HostDevice::OpenURL(const std::string& url) {
    Log::Info("Open URL: " + url);
    openedUrls_.push_back(url);
}

void HostDevice::Quit() {
    Log::Info("Quit requested");
    quitRequested_ = true;
}

std::string HostDevice::LoadOrCreateIdentifier() const {
    const fs::path path = dataDir_ / kIdentifierFile;
    std::error_code error;
    if (fs::exists(path, error)) {
        std::optional<std::string> stored = ReadTrimmed(path);
        if (stored && IsIdentifier(*stored)) return *stored;
        // Never silently lose what was there: it may be the only trace of the player's old id.
        std::optional<fs::path> aside = MoveAside(path, error);
        if (!aside) {
            Log::Error("Device id file " + path.string() + " is damaged and can't be moved aside (" +
                       error.message() + "); using a new id for this run only");
            return NewIdentifier();
        }
        Log::Warning("Device id file " + path.string() + " is damaged; kept as " + aside->string() +
                     ", making a new id");
    }
    std::string id = NewIdentifier();
    fs::create_directories(dataDir_, error);
    if (!ReplaceFile(path.string(), id + "\n")) {
        Log::Error("Could not store the device id in " + path.string() + "; it lasts for this run only");
    }
    return id;
}

}  // namespace engine
