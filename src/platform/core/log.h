#pragma once
// The platform log: levelled lines to stderr and to a file in the data folder, with a capture for
// scripted runs and tests.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

class Log {
public:
    static void Write(LogLevel level, std::string_view text);
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }

    // Lines below this level go nowhere; stderr shows Warning and above unless changed. On stderr each
    // line reads "velmora: <level>: <text>", in the file and the capture "<level>: <text>".
    static void SetStderrLevel(LogLevel level);
    // Appends every line to this file from now on (empty path closes it). A file that can't be opened is
    // said once on stderr, and the lines go to stderr only.
    static void OpenFile(const std::string& path);
    // While held, the file's lines gather in its buffer instead of reaching the disk line by line (a
    // long simulation writes thousands a second); an error line, Flush and the end of the hold write
    // them out. A process killed meanwhile loses the lines not written yet.
    static void HoldFile(bool hold);
    static void Flush();
    // Every line written since the last call (the capture is always on and bounded).
    static std::vector<std::string> TakeCaptured();
    // All captured lines, without clearing: handy in tests.
    static std::vector<std::string> Captured();
    static void ClearCaptured();

private:
    static std::mutex mutex_;
};

}  // namespace engine
