#pragma once
// A small test scene for the home panels: the app's first scene on faked services, a canvas to build
// panels on, the event system for presses, and the device clock to move between openings.
#include <chrono>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "profile/profile_fixture.h"

namespace Morvane::testing {

class PanelTest : public ProfileTest {
protected:
    // A new run of the app with a canvas "Canvas" on it; earlier panels go with the old run.
    ProfileRun& Start(Stored stored = {}) {
        ProfileRun& app = Launch(std::move(stored));
        engine::EventSystem::Install(app.engine);
        canvas = app.engine.Create("Canvas");
        canvas->AddComponent<engine::CanvasScaler>();
        canvas->AddComponent<engine::Canvas>();
        return app;
    }

    engine::Engine& Engine() { return run->engine; }
    void Advance(double seconds) { run->runner.Advance(seconds); }
    void Frame() { run->runner.Frame(0); }

    // Shows a panel and runs the frame that starts what it holds.
    void Show(GameObject* panel) {
        panel->SetActive(true);
        Frame();
    }
    void Hide(GameObject* panel) {
        panel->SetActive(false);
        Frame();
    }

    // A press as a player makes it, on the object at `path` below `from`.
    bool Press(GameObject* from, const std::string& path) {
        GameObject* target = from->Find(path);
        if (!target) {
            ADD_FAILURE() << "no object at " << path;
            return false;
        }
        std::string why;
        engine::EventSystem* events = engine::EventSystem::Get(Engine());
        bool ok = events->Click(target, &why);
        Frame();
        if (!ok) ADD_FAILURE() << "can't press " << path << ": " << why;
        return ok;
    }

    static std::string TextAt(GameObject* from, const std::string& path) {
        GameObject* o = from->Find(path);
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no label at " + path + ">";
    }
    static bool Shown(GameObject* from, const std::string& path) {
        GameObject* o = from->Find(path);
        return o && o->activeSelf();
    }

    // The device clock, moved as a player's days pass.
    void ShiftHours(double hours) { run->device->ShiftClock(hours * 3600); }
    void ShiftSeconds(double seconds) { run->device->ShiftClock(seconds); }

    GameObject* canvas = nullptr;
};

}  // namespace Morvane::testing
