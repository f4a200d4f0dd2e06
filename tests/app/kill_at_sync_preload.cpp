// Preloaded (LD_PRELOAD) into a run of the game by the kill test. Counts the syncs the process asks for,
// the moments at which a commit of the store moves from one step to the next, and:
//   VELMORA_KILL_AT_SYNC=N         kills the process with SIGKILL as it asks for sync N (1-based), before
//                                  that sync: what it wrote before stays in the files, as after a crash;
//   VELMORA_SYNC_COUNT_FILE=PATH   writes the number of syncs there when the process exits normally.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> g_syncs{0};

void Count() {
    static const long killAt = [] {
        const char* text = std::getenv("VELMORA_KILL_AT_SYNC");
        return text ? std::atol(text) : 0L;
    }();
    const long n = ++g_syncs;
    if (killAt > 0 && n == killAt) ::kill(::getpid(), SIGKILL);
}

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void WriteCount() {
    if (const char* path = std::getenv("VELMORA_SYNC_COUNT_FILE")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%ld\n", g_syncs.load());
            std::fclose(f);
        }
    }
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto real = Next<int (*)(int)>("fsync");
    Count();
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static auto real = Next<int (*)(int)>("fdatasync");
    Count();
    return real(fd);
}
