#include "platform/desktop/desktop_runner.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>

#include "platform/core/log.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/draw_list_renderer.h"
#include "platform/desktop/font_cache.h"
#include "platform/desktop/mixer_audio.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/desktop/ttf_measurer.h"
#include "platform/services/device.h"
#include "platform/ui/draw_list.h"

namespace engine {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kMaxDelta = 0.1;  // a stalled frame (dragged window, debugger) must not jump the game

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// SDL and SDL_ttf stay up for the whole run; everything that uses them is declared after this.
struct SdlSession {
    bool ttf = false;
    ~SdlSession() {
        if (ttf) TTF_Quit();
        SDL_Quit();
    }
};

// An accelerated renderer with vsync when the system gives one; the software renderer otherwise
// (the dummy video driver and some virtual displays refuse acceleration).
SDL_Renderer* CreateRenderer(SDL_Window* window) {
    if (SDL_Renderer* r =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC))
        return r;
    Log::Info(std::string("No accelerated renderer (") + SDL_GetError() + "), drawing in software");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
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

    std::unique_ptr<SDL_Window, WindowDeleter> window(
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) {
        Log::Error(std::string("The window could not open: ") + SDL_GetError());
        return 1;
    }
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(CreateRenderer(window.get()));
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
    if (!engine.GetService<AudioBackend>())
        if (auto audio = MixerAudio::Open()) engine.SetService<AudioBackend>(audio);

    TtfMeasurer measurer(fonts);
    DrawListRenderer drawer(renderer.get(), fonts);
    DesktopInput input;
    SDL_StartTextInput();

    int pixelWidth = options.width, pixelHeight = options.height;
    engine.onDraw = [&] {
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        drawer.Draw(BuildDrawList(engine, &measurer), pixelHeight);
    };

    const bool screenshot = !options.screenshotPath.empty();
    const double frequency = double(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double elapsed = 0;
    int screenSaverOff = -1;  // unknown until the first frame sets it
    bool first = true;
    int exitCode = 0;
    bool shotTaken = false;
    for (bool running = true; running;) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        for (SDL_Event event; SDL_PollEvent(&event);)
            if (!input.Handle(event, engine.input)) running = false;
        if (!running) break;

        // The renderer's output in pixels is the screen the game lays out for; it changes with
        // resizing and differs from the window's size on high-density displays.
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window.get(), &windowWidth, &windowHeight);
        SDL_GetRendererOutputSize(renderer.get(), &pixelWidth, &pixelHeight);
        input.SetSizes(windowWidth, windowHeight, pixelWidth, pixelHeight);
        engine.input.screenWidth = pixelWidth;
        engine.input.screenHeight = pixelHeight;

        if (int off = engine.input.neverSleep ? 1 : 0; off != screenSaverOff) {
            screenSaverOff = off;
            if (off)
                SDL_DisableScreenSaver();
            else
                SDL_EnableScreenSaver();
        }

        double dt = first ? kFrameSeconds : std::min(kMaxDelta, double(frameStart - last) / frequency);
        first = false;
        last = frameStart;
        engine.Step(dt);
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
        SDL_RenderPresent(renderer.get());
        if (QuitAsked(engine)) break;

        // Vsync usually paces the loop; without it (software, hidden window) sleep off the rest.
        double spent = double(SDL_GetPerformanceCounter() - frameStart) / frequency;
        if (spent < kFrameSeconds) SDL_Delay(Uint32((kFrameSeconds - spent) * 1000));
    }

    if (screenshot && !shotTaken) {
        Log::Error("The app ended before the screenshot was taken: nothing saved to " +
                   options.screenshotPath);
        exitCode = 1;
    }

    // Nothing may keep pointing into this function's state or into SDL once it returns.
    engine.onDraw = nullptr;
    SDL_StopTextInput();
    if (dynamic_cast<MixerAudio*>(engine.GetService<AudioBackend>()))
        engine.SetService<AudioBackend>(nullptr);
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
