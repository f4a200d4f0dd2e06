#include "platform/web/web_runner.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <string>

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
constexpr double kMaxDelta = 0.1;  // a tab in the background gets no frames: the game must not jump

// Everything a frame needs, kept for the page's lifetime (the browser calls Frame with it).
struct WebSession {
    WebSession(Engine& e, const WebRunOptions& options)
        : engine(e), fonts(options.fontPath, options.boldFontPath) {}
    Engine& engine;
    FontCache fonts;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TtfMeasurer> measurer;
    std::unique_ptr<DrawListRenderer> drawer;
    DesktopInput input;
    FramePacer pacer;
    Uint64 last = 0;
    bool first = true;
    bool drawn = false;
    int pixelWidth = 1, pixelHeight = 1;
    std::string scene;  // the last one logged
};

bool QuitAsked(const Engine& engine) {
    if (engine.quitRequested()) return true;
    const Device* device = engine.GetService<Device>();
    return device && device->QuitRequested();
}

// The page's size in CSS pixels: the canvas fills it.
void PageSize(int& width, int& height) {
    double w = 0, h = 0;
    emscripten_get_element_css_size("#canvas", &w, &h);
    width = std::max(1, int(w));
    height = std::max(1, int(h));
}

WebSession* page = nullptr;  // the page's session, for the questions below

void Frame(void* arg) {
    auto& s = *static_cast<WebSession*>(arg);
    for (SDL_Event event; SDL_PollEvent(&event);) {
        if (event.type == SDL_WINDOWEVENT || event.type == SDL_RENDER_TARGETS_RESET ||
            event.type == SDL_RENDER_DEVICE_RESET)
            s.pacer.ForceRedraw();
        s.input.Handle(event, s.engine.input);
    }
    // The canvas follows the page: its pixels are the CSS size times the device pixel ratio.
    int cssWidth = 1, cssHeight = 1;
    PageSize(cssWidth, cssHeight);
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(s.window, &windowWidth, &windowHeight);
    if (windowWidth != cssWidth || windowHeight != cssHeight) {
        SDL_SetWindowSize(s.window, cssWidth, cssHeight);
        s.pacer.ForceRedraw();
        windowWidth = cssWidth;
        windowHeight = cssHeight;
    }
    SDL_GetRendererOutputSize(s.renderer, &s.pixelWidth, &s.pixelHeight);
    s.input.SetSizes(windowWidth, windowHeight, s.pixelWidth, s.pixelHeight);
    s.engine.input.screenWidth = s.pixelWidth;
    s.engine.input.screenHeight = s.pixelHeight;
    s.engine.input.pixelRatio = float(s.pixelWidth) / float(windowWidth);

    const Uint64 now = SDL_GetPerformanceCounter();
    const double real =
        s.first ? kFrameSeconds : double(now - s.last) / double(SDL_GetPerformanceFrequency());
    s.last = now;
    s.first = false;
    s.drawn = false;
    s.engine.Step(std::min(kMaxDelta, real));
    if (s.drawn) SDL_RenderPresent(s.renderer);
    // The console says where the player is, for whoever watches the page (the browser tests do).
    if (s.engine.sceneName() != s.scene) {
        s.scene = s.engine.sceneName();
        Log::Info("Scene " + s.scene);
    }
    if (QuitAsked(s.engine)) {
        Log::Info("The game has ended; reload the page to play again");
        emscripten_cancel_main_loop();
    }
}

}  // namespace

int RunWeb(Engine& engine, const WebRunOptions& options) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 || TTF_Init() != 0) {
        Log::Error(std::string("SDL could not start: ") + SDL_GetError());
        return 1;
    }
    // Held by the page from here on: the browser calls Frame with it until the tab closes.
    auto* s = new WebSession(engine, options);
    page = s;
    if (std::string why; !s->fonts.Open(&why)) {
        Log::Error("The fonts are missing from the page's data (" + why + ")");
        return 1;
    }
    int width = 1, height = 1;
    PageSize(width, height);
    s->window =
        SDL_CreateWindow("Velmora", 0, 0, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    s->renderer = s->window ? SDL_CreateRenderer(s->window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!s->renderer) {
        Log::Error(std::string("The canvas could not be drawn on: ") + SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s->renderer, &info);
    Log::Info(std::string("Renderer: ") + info.name);

    if (!engine.GetService<ImageDecoder>())
        engine.SetService<ImageDecoder>(std::make_shared<SdlImageDecoder>());
    // No thread to open it on, and the browser's audio context starts on the first tap anyway.
    if (!engine.GetService<AudioBackend>())
        if (auto audio = MixerAudio::Open()) engine.SetService<AudioBackend>(audio);
    s->measurer = std::make_unique<TtfMeasurer>(s->fonts);
    s->drawer = std::make_unique<DrawListRenderer>(s->renderer, s->fonts);
    SDL_StartTextInput();
    engine.onDraw = [s] {
        auto list = BuildDrawList(s->engine, s->measurer.get());
        if (!s->pacer.NeedsPresent(list)) return;
        s->drawer->DrawFrame(list, s->pixelWidth, s->pixelHeight);
        s->drawn = true;
    };
    s->last = SDL_GetPerformanceCounter();
    // 0: the browser's animation frame paces the loop; true: main's stack is kept, not unwound.
    emscripten_set_main_loop_arg(Frame, s, 0, true);
    return 0;
}

// What the page's tests and tools may ask the game from the page's script, in CSS pixels with the
// origin at the top left, as the page's own events measure. Each answer lives until the next question.
namespace {
std::string answer;

float PixelRatio() {
    return page->engine.input.pixelRatio > 0 ? page->engine.input.pixelRatio : 1;
}
}  // namespace

// "x y width height" of the object at `path` ("Root/Child/..."), or "" while it isn't shown.
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_object_rect(const char* path) {
    answer.clear();
    GameObject* o = page && path ? page->engine.FindPath(path) : nullptr;
    if (!o || !o->activeInHierarchy()) return answer.c_str();
    const float ratio = PixelRatio();
    const Rect r = o->WorldRect();
    answer = std::to_string(r.x / ratio) + " " +
             std::to_string((float(page->pixelHeight) - r.y - r.h) / ratio) + " " +
             std::to_string(r.w / ratio) + " " + std::to_string(r.h / ratio);
    return answer.c_str();
}

// One line per label shown now: the size of its smallest run, a tab, the label's path.
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_text_sizes() {
    answer.clear();
    if (!page) return answer.c_str();
    const float ratio = PixelRatio();
    for (const DrawCommand& c : BuildDrawList(page->engine, page->measurer.get())) {
        if (c.kind != DrawCommand::Kind::Text) continue;
        int smallest = 0;
        for (const TextLine& line : c.lines)
            for (const TextRun& run : line.runs)
                if (!run.text.empty() && (smallest == 0 || run.size < smallest)) smallest = run.size;
        if (smallest == 0) continue;
        answer += std::to_string(float(smallest) / ratio) + "\t" + (c.source ? c.source->path() : "") + "\n";
    }
    return answer.c_str();
}

}  // namespace engine
