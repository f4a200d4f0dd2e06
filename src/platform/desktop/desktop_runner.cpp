#include "platform/desktop/desktop_runner.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/draw_list_renderer.h"
#include "platform/desktop/font_cache.h"
#include "platform/desktop/mixer_audio.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/desktop/ttf_measurer.h"
#include "platform/services/device.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/frame_pacer.h"

namespace engine {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kMaxDelta = 0.1;  // a stalled frame (dragged window, debugger) must not jump the game
// A still screen still wakes now and then, so a deadline nobody announced can't be missed for long.
constexpr Uint32 kLongestSleepMs = 1000;

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// SDL and SDL_ttf stay up for the whole run; everything that uses them is declared after this.
struct SdlSession {
    bool ttf = false;
    ~SdlSession() {
        if (ttf) TTF_Quit();
        SDL_Quit();
    }
};

// Opens the sound device on a worker thread: with no sound card, SDL's probing of the audio
// drivers takes a tenth of a second, which the first frame must not wait for. The frame loop takes
// the backend once it is there; it is handed back before SDL closes.
class AudioOpener {
public:
    void Start() {
        thread_ = std::thread([this] {
            auto audio = MixerAudio::Open();
            {
                std::lock_guard lock(mutex_);
                audio_ = std::move(audio);
                done_.store(true, std::memory_order_release);
            }
            // SDL keeps this thread's error text until told: a thread it didn't start must free it.
            SDL_TLSCleanup();
        });
    }
    // The backend once, when it has opened (null before, and after a failed open).
    std::shared_ptr<MixerAudio> Take() {
        if (taken_ || !done_.load(std::memory_order_acquire)) return nullptr;
        taken_ = true;
        std::lock_guard lock(mutex_);
        return std::move(audio_);
    }
    // Waits for the worker; a device it opened but nobody took closes here, while SDL is still up.
    void Finish() {
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        audio_.reset();
    }
    ~AudioOpener() { Finish(); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::shared_ptr<MixerAudio> audio_;
    std::atomic<bool> done_{false};
    bool taken_ = false;
};

bool ContainsAny(const char* text, std::initializer_list<const char*> words) {
    return text &&
           std::any_of(words.begin(), words.end(), [text](const char* w) { return std::strstr(text, w); });
}

// Whether OpenGL is certain to run on the CPU before trying it: a Linux system without a GPU
// device node gets Mesa's software rasteriser whatever it asks for.
bool NoGpuDevice() {
#if defined(__linux__) && !defined(__ANDROID__)
    std::error_code ec;
    return !std::filesystem::exists("/dev/dri", ec) && !std::filesystem::exists("/dev/nvidia0", ec);
#else
    return false;
#endif
}

// Whether an OpenGL renderer draws on the CPU (Mesa's llvmpipe, softpipe or swrast): a costly way
// to do what SDL's own software renderer does in a fraction of the memory, threads and time.
bool GlIsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !ContainsAny(info.name, {"opengl"})) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    return ContainsAny(name, {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"});
}

// SDL's software renderer drawing straight into the window's own framebuffer.
void PreferSoftware() {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

WindowPtr OpenWindow(const DesktopOptions& options) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.window.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowPtr window(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      std::max(options.window.width, options.minWidth),
                                      std::max(options.window.height, options.minHeight), flags));
    if (window) SDL_SetWindowMinimumSize(window.get(), options.minWidth, options.minHeight);
    return window;
}

// An accelerated renderer with vsync when the system has a GPU for it, SDL's software renderer
// otherwise: where the "accelerated" one is OpenGL on the CPU, or is refused (the dummy video
// driver, some virtual displays). A user's own SDL_RENDER_DRIVER is left alone.
RendererPtr CreateRenderer(WindowPtr& window, const DesktopOptions& options) {
    const bool userChoice = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!userChoice && NoGpuDevice()) PreferSoftware();
    if (!window) window = OpenWindow(options);
    if (!window) return nullptr;
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!driver || std::strcmp(driver, "software") != 0) {
        RendererPtr r(
            SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
        if (r && (userChoice || !GlIsSoftware(r.get()))) return r;
        if (r) {
            Log::Info("OpenGL here is drawn on the CPU; drawing with SDL's software renderer instead");
            // A fresh window: the old one is bound to its OpenGL context.
            r.reset();
            window.reset();
            PreferSoftware();
            window = OpenWindow(options);
            if (!window) return nullptr;
        } else {
            Log::Info(std::string("No accelerated renderer (") + SDL_GetError() + "), drawing in software");
        }
    }
    return RendererPtr(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
}

bool SaveScreenshot(SDL_Renderer* renderer, const std::string& path) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return false;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    if (!surface) return false;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels, surface->pitch) != 0)
        return false;
    return IMG_SavePNG(surface.get(), path.c_str()) == 0;
}

bool QuitAsked(const Engine& engine) {
    if (engine.quitRequested()) return true;
    const Device* device = engine.GetService<Device>();
    return device && device->QuitRequested();
}

bool IsFullscreenToggle(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
    const SDL_Keycode key = event.key.keysym.sym;
    return key == SDLK_F11 ||
           ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT));
}

// Whether the window must be drawn again whatever the game shows: its picture was lost or resized.
bool LosesPicture(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) return true;
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
        default:
            return false;
    }
}

// How a scene's frames went, for the log: how many were drawn of those stepped, and how long a drawn one
// took from its step to the end of its present. The frame that loads the next scene is the last one of
// the scene it leaves.
struct SceneFrames {
    std::string scene;
    std::vector<double> drawnMs;
    uint64_t stepped = 0;

    void Log() {
        if (drawnMs.empty()) return;
        std::sort(drawnMs.begin(), drawnMs.end());
        auto at = [this](double q) {
            return drawnMs[std::min(drawnMs.size() - 1, size_t(q * double(drawnMs.size())))];
        };
        char line[200];
        std::snprintf(line, sizeof line,
                      "Frames of %s: %zu drawn of %llu; step to present %.2f ms median, %.2f ms p99",
                      scene.empty() ? "no scene" : scene.c_str(), drawnMs.size(),
                      static_cast<unsigned long long>(stepped), at(0.5), at(0.99));
        Log::Info(line);
    }
};

// Milliseconds since the kernel started this process (exec included), from /proc: its start is counted
// in clock ticks, so this reads up to one tick (10 ms) long. Null where there is no /proc.
std::optional<double> MsSinceProcessStart() {
#ifdef __linux__
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces; the start time is the 20th field after it (the 22nd).
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 19 && fields >> field;) ++i;
    unsigned long long startTicks = 0;
    timespec now{};
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!(fields >> startTicks) || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    return (double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(startTicks) / double(ticksPerSecond)) *
           1000.0;
#else
    return std::nullopt;
#endif
}

}  // namespace

int RunDesktop(Engine& engine, const DesktopOptions& options) {
    // The Android back key arrives as SDLK_AC_BACK instead of ending the app; touches are not
    // doubled as mouse presses.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("The window system could not start: ") + SDL_GetError());
        return 1;
    }
    SdlSession session;
    AudioOpener audio;  // after the session: it finishes before SDL closes
    if (!engine.GetService<AudioBackend>()) audio.Start();
    if (TTF_Init() != 0) {
        Log::Error(std::string("The font library could not start: ") + TTF_GetError());
        return 1;
    }
    session.ttf = true;

    FontCache fonts(options.fontPath, options.boldFontPath);
    if (std::string why; !fonts.Open(&why)) {
        Log::Error("The font DejaVu Sans is missing (" + why +
                   "). Install the Debian package fonts-dejavu-core: sudo apt-get install fonts-dejavu-core");
        return 1;
    }

    WindowPtr window;
    RendererPtr renderer = CreateRenderer(window, options);
    if (!window) {
        Log::Error(std::string("The window could not open: ") + SDL_GetError());
        return 1;
    }
    if (!renderer) {
        Log::Error(std::string("No renderer for the window: ") + SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer.get(), &info);
    Log::Info(std::string("Renderer: ") + info.name +
              ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : ""));

    if (!engine.GetService<ImageDecoder>())
        engine.SetService<ImageDecoder>(std::make_shared<SdlImageDecoder>());

    TtfMeasurer measurer(fonts);
    DrawListRenderer drawer(renderer.get(), fonts);
    DesktopInput input;
    FramePacer pacer;
    SDL_StartTextInput();

    WindowState state = options.window;
    state.width = std::max(state.width, options.minWidth);
    state.height = std::max(state.height, options.minHeight);
    const bool screenshot = !options.screenshotPath.empty();
    int pixelWidth = state.width, pixelHeight = state.height;
    bool drawn = false;
    bool presented = false;
    // SDL's software renderer draws into the window's own surface, which keeps its pixels: a frame is
    // drawn and sent only where it changed. A GPU's back buffer is undefined after a present, so there
    // every frame is whole, and so is every frame of a screenshot run.
    const bool byParts = (info.flags & SDL_RENDERER_SOFTWARE) && !screenshot;
    std::vector<SDL_Rect> changed;
    SceneFrames frames{engine.sceneName(), {}, 0};
    engine.onDraw = [&] {
        auto list = BuildDrawList(engine, &measurer);
        // A screenshot reads the back buffer, which holds a picture only in a frame that drew one.
        if (!screenshot && !pacer.NeedsPresent(list)) return;
        if (byParts)
            changed = drawer.DrawChanges(std::move(list), pixelWidth, pixelHeight);
        else
            drawer.DrawFrame(list, pixelWidth, pixelHeight);
        drawn = true;
    };

    const double frequency = double(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double elapsed = 0;
    int screenSaverOff = -1;  // unknown until the first frame sets it
    bool first = true;
    int exitCode = 0;
    bool shotTaken = false;
    for (bool running = true; running;) {
        auto redrawAll = [&] {
            pacer.ForceRedraw();
            drawer.Invalidate();
        };
        auto handle = [&](const SDL_Event& event) {
            if (LosesPicture(event)) redrawAll();
            if (IsFullscreenToggle(event)) {
                redrawAll();
                state.fullscreen = !state.fullscreen;
                SDL_SetWindowFullscreen(window.get(), state.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                return;  // Alt+Enter is not also an Enter for the game
            }
            if (!input.Handle(event, engine.input)) running = false;
        };
        // Sleep until an event or the next deadline while nothing on screen moves; the first frame
        // and screenshot runs don't wait.
        const bool idle = !first && !screenshot && !engine.HasPerFrameWork();
        std::optional<FramePacer::Wake> wake;
        if (idle) {
            wake = FramePacer::NextWake(engine);
            Uint32 ms = kLongestSleepMs;
            if (wake) ms = Uint32(std::clamp(std::ceil(wake->in * 1000), 0.0, double(kLongestSleepMs)));
            if (SDL_Event event; ms > 0 && SDL_WaitEventTimeout(&event, int(ms))) handle(event);
        }
        for (SDL_Event event; SDL_PollEvent(&event);) handle(event);
        if (!running) break;
        if (auto backend = audio.Take()) engine.SetService<AudioBackend>(backend);

        // The renderer's output in pixels is the screen the game lays out for; it changes with
        // resizing and differs from the window's size on high-density displays.
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window.get(), &windowWidth, &windowHeight);
        if (!(SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN)) {
            state.width = windowWidth;
            state.height = windowHeight;
        }
        SDL_GetRendererOutputSize(renderer.get(), &pixelWidth, &pixelHeight);
        input.SetSizes(windowWidth, windowHeight, pixelWidth, pixelHeight);
        engine.input.screenWidth = pixelWidth;
        engine.input.screenHeight = pixelHeight;
        engine.input.pixelRatio = float(pixelWidth) / float(std::max(1, windowWidth));

        if (int off = engine.input.neverSleep ? 1 : 0; off != screenSaverOff) {
            screenSaverOff = off;
            if (off)
                SDL_DisableScreenSaver();
            else
                SDL_EnableScreenSaver();
        }

        // While idle nothing moves per frame, so the clocks catch up with the real time slept, but
        // never past the deadline that woke us: they land on it exactly and the rest of the real time
        // carries over to the next frame. A stall longer than kMaxDelta is dropped.
        const Uint64 now = SDL_GetPerformanceCounter();
        const double real = first ? kFrameSeconds : double(now - last) / frequency;
        double dt = std::min(kMaxDelta, real);
        std::optional<double> snap;
        last = now;
        if (wake && real >= wake->in) {
            dt = wake->in;
            snap = wake->snapTime;
            if (real - dt < kMaxDelta) last -= Uint64((real - dt) * frequency);
        } else if (wake) {
            dt = real;
        }
        first = false;
        drawn = false;
        const Uint64 frameStart = now;
        engine.Step(dt, snap);
        elapsed += dt;

        // The frame is read back before presenting: after a present the back buffer is undefined.
        if (screenshot && elapsed + 1e-9 >= options.screenshotAfter) {
            shotTaken = true;
            if (SaveScreenshot(renderer.get(), options.screenshotPath)) {
                Log::Info("Screenshot saved to " + options.screenshotPath);
            } else {
                Log::Error("The screenshot could not be saved to " + options.screenshotPath + ": " +
                           SDL_GetError());
                exitCode = 1;
            }
            break;
        }
        if (drawn && byParts) {
            SDL_RenderFlush(renderer.get());
            // A surface SDL has just dropped (the window was resized) takes no rectangles: the resize
            // event that follows draws the whole window again.
            if (!changed.empty() &&
                SDL_UpdateWindowSurfaceRects(window.get(), changed.data(), int(changed.size())) != 0)
                redrawAll();
        } else if (drawn) {
            SDL_RenderPresent(renderer.get());
        }
        if (drawn) {
            frames.drawnMs.push_back(1000.0 * double(SDL_GetPerformanceCounter() - frameStart) / frequency);
            if (!std::exchange(presented, true))
                if (auto ms = MsSinceProcessStart()) {
                    char line[96];
                    std::snprintf(line, sizeof line,
                                  "First frame on screen %.0f ms after the program started", *ms);
                    Log::Info(line);
                }
        }
        ++frames.stepped;
        if (engine.sceneName() != frames.scene) {
            frames.Log();
            frames = {engine.sceneName(), {}, 0};
        }
        if (QuitAsked(engine)) break;

        // While something moves, frames come at most 60 a second: vsync usually paces them; without
        // it (software, hidden window) the rest of the frame is slept off.
        if (engine.HasPerFrameWork() || screenshot) {
            double spent = double(SDL_GetPerformanceCounter() - frameStart) / frequency;
            if (spent < kFrameSeconds) SDL_Delay(Uint32((kFrameSeconds - spent) * 1000));
        }
    }

    if (screenshot && !shotTaken) {
        Log::Error("The app ended before the screenshot was taken: nothing saved to " +
                   options.screenshotPath);
        exitCode = 1;
    }
    if (options.onClose) options.onClose(state);
    frames.Log();

    // Nothing may keep pointing into this function's state or into SDL once it returns.
    engine.onDraw = nullptr;
    SDL_StopTextInput();
    if (dynamic_cast<MixerAudio*>(engine.GetService<AudioBackend>()))
        engine.SetService<AudioBackend>(nullptr);
    audio.Finish();
    return exitCode;
}

std::string DesktopDataDir() {
    // No organisation folder: the data lands in <user data>/velmora, as on the other runners.
    char* path = SDL_GetPrefPath("", "velmora");
    if (!path) return "";
    std::string dir = path;
    SDL_free(path);
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir;
}

bool OpenUrlWithSdl(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    Log::Warning("Could not open " + url + ": " + SDL_GetError());
    return false;
}

}  // namespace engine
