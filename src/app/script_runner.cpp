/*
 * Drives the app from a text script, one command per line, and answers with one line of JSON per
 * command. Run reads the lines and skips blanks and comments; RunLine looks the first word up in a
 * table of member functions and passes on the rest of the line. A command adds its own fields to
 * the answer and returns an error sentence, or nothing on success, from which RunLine sets "ok"
 * and "error". The advance command moves the clock by a given amount, while await and awaitlog
 * keep it in step with real time until something happens.
 */
#include "app/script_runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/storage/pref_store.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace Morvane {

using nlohmann::ordered_json;

namespace {

// Ten bytes are the #, eight digits and the closing null. Alpha comes last: opaque red is
// #FF0000FF.
std::string ColorHex(const engine::Color32& c) {
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    return buf;
}

// An object may carry several of these components, and later ones win: an input field's text
// replaces a label's, and a button's "interactable" replaces the field's. The color is the image's
// if there is one, else the label's.
ordered_json Describe(engine::GameObject* o) {
    ordered_json j;
    j["name"] = o->name();
    j["path"] = o->path();
    j["active"] = o->activeInHierarchy();
    if (auto* t = o->GetComponent<engine::Text>()) j["text"] = t->text;
    if (auto* f = o->GetComponent<engine::InputField>()) {
        j["text"] = f->text;
        j["interactable"] = f->interactable;
    }
    if (auto* b = o->GetComponent<engine::Button>()) j["interactable"] = b->interactable;
    if (auto* img = o->GetComponent<engine::Image>()) {
        if (img->type == engine::Image::Type::Filled) j["fill"] = img->fillAmount;
        // A null sprite means an image without a picture; an object without an image has no
        // "sprite" key.
        j["sprite"] = img->sprite ? ordered_json(img->sprite->name) : ordered_json(nullptr);
        j["color"] = ColorHex(img->color);
    } else if (auto* t = o->GetComponent<engine::Text>()) {
        j["color"] = ColorHex(t->color);
    }
    return j;
}

// Parents come before their children in one flat list. Inactive and destroyed children are left
// out with everything below them, but `o` itself isn't tested: that is up to the caller.
void DumpTree(engine::GameObject* o, ordered_json& list) {
    list.push_back(Describe(o));
    for (auto& child : o->children())
        if (child->activeSelf() && !child->destroyed()) DumpTree(child.get(), list);
}

// "cmd rest of line": the first word and the rest, trimmed. A carriage return counts as a blank, so
// scripts written on Windows read the same.
std::pair<std::string, std::string> SplitWord(const std::string& s) {
    // Blanks inside the rest are kept: "  type Name  Ann B \r" splits into "type" and "Name  Ann
    // B", which can be split again.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {"", ""};
    size_t b = s.find_first_of(" \t\r", a);
    std::string word = s.substr(a, b == std::string::npos ? std::string::npos : b - a);
    std::string rest;
    if (b != std::string::npos) {
        size_t c = s.find_first_not_of(" \t\r", b);
        if (c != std::string::npos) rest = s.substr(c);
    }
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.pop_back();
    return {word, rest};
}

// Typed and stored texts may hold any bytes: bad UTF-8 goes out as U+FFFD instead of throwing.
template <typename Json>
std::string CompactJson(const Json& j) {
    // An indent of -1 keeps the JSON on one line, and line breaks inside texts are escaped, so an
    // answer can't spread over two lines.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// No command needs more than a path and a typed text; a pipe that never sends a line end must not fill
// the memory.
constexpr size_t kMaxLineBytes = 64 * 1024;

// One line without its end, like std::getline; a line over kMaxLineBytes is read to its end and dropped,
// with `tooLong` set. False at the end of the input.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    // Reading the buffer directly leaves the stream's end and fail flags alone, so callers must go
    // by the returned value.
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return false;
    int c;
    bool any = false;
    while ((c = buffer->sbumpc()) != std::char_traits<char>::eof()) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < kMaxLineBytes)
            line.push_back(char(c));
        else
            tooLong = true;
    }
    // A last line without a line end still counts: "a\nb" gives "a", then "b", then false. After
    // "a\n" there is no extra empty line.
    return any;
}

// This is wording for messages; the limits themselves are enforced by the calls in Clock that can
// fail.
std::string ClockRange() {
    return "the clock's range, 1678-01-01T00:00:00Z to 2261-12-31T23:59:59Z";
}

// Negative numbers pass, as a clock shift may go backwards; commands that can't take them check
// for themselves.
bool ParseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Infinite or not a number would run the clock forever or break it.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

std::string PrefsJson(const engine::PrefStore& store) {
    nlohmann::json j = nlohmann::json::object();  // std::map order: keys sorted
    for (auto& [key, value] : store.All()) {
        if (auto* i = std::get_if<int>(&value)) {
            j[key] = *i;
        } else {
            // What isn't an int is taken to be a string; a further type in the store would make
            // std::get throw here.
            j[key] = std::get<std::string>(value);
        }
    }
    return CompactJson(j);
}

bool ScriptRunner::RunLine(const std::string& rawLine, std::ostream& out) {
    using Command = Failure (ScriptRunner::*)(const std::string&, Answer&);
    // A new command needs its entry here; the member function gets the trimmed rest of the line.
    static const std::pair<const char*, Command> kCommands[] = {
        {"advance", &ScriptRunner::Advance},   {"await", &ScriptRunner::Await},
        {"awaitlog", &ScriptRunner::AwaitLog}, {"press", &ScriptRunner::Press},
        {"type", &ScriptRunner::Type},         {"back", &ScriptRunner::Back},
        {"find", &ScriptRunner::Find},         {"dump", &ScriptRunner::Dump},
        {"clock", &ScriptRunner::Clock},       {"prefs", &ScriptRunner::Prefs},
        {"scene", &ScriptRunner::Scene},       {"log", &ScriptRunner::LogLines},
        {"quit", &ScriptRunner::Quit},
    };
    auto [cmd, rest] = SplitWord(rawLine);
    ordered_json answer;
    answer["cmd"] = cmd;
    // The failure is assumed first and replaced by the result of the command that matches, which
    // is empty on success. With no match it stands.
    Failure failure = cmd.empty() ? "empty command" : "unknown command '" + cmd + "'";
    for (const auto& [name, command] : kCommands)
        if (cmd == name) failure = (this->*command)(rest, answer);
    if (failure) {
        answer["ok"] = false;
        answer["error"] = *failure;
    } else {
        answer["ok"] = true;
    }
    out << CompactJson(answer) << "\n";
    return !failure;
}

// An empty path gives null, so a command with its path left out reports a missing object.
engine::GameObject* ScriptRunner::FindObject(const std::string& path) const {
    return path.empty() ? nullptr : engine_.FindPath(path);
}

ScriptRunner::Failure ScriptRunner::Advance(const std::string& rest, Answer& answer) {
    double s;
    if (!ParseSeconds(rest, s) || s < 0) return "advance takes seconds (0 or more)";
    if (s > engine::kMaxAdvanceSeconds)
        return "advance takes at most " + std::to_string(int(engine::kMaxAdvanceSeconds)) + " seconds";
    runner_.Advance(s);
    answer["time"] = engine_.time;
    return std::nullopt;
}

// The room server answers in real time: the app runs with its clock in step with the wall clock, as a
// player's device would, until what it waits for happens.
template <typename Done>
bool ScriptRunner::RunInRealTime(double limit, Done done) {
    using Clock = std::chrono::steady_clock;
    // The steady clock isn't moved by changes to the system's time, so neither the limit nor the
    // steps can jump.
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    // The condition is tested before the limit, so a limit of 0 still succeeds when it already
    // holds, and a change made by the last step is still noticed.
    while (!done()) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > limit) return false;
        // A short pause between frames leaves the core to the network threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point now = Clock::now();
        // The step is the time really passed since the previous one, including the pause and the
        // work: if a step takes 30 ms, the next covers at least 32 ms and the app's clock doesn't
        // fall behind.
        runner_.Advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    return true;
}

namespace {

bool ParseAwaitLimit(const std::string& text, double& limit) {
    return ParseSeconds(text, limit) && limit >= 0 && limit <= ScriptRunner::kMaxAwaitSeconds;
}

}  // namespace

// Two forms: "await 5 Panel/Title Hello" waits up to 5 seconds for the object to be shown with
// that text, or with whatever text if none is given; "await 5 !Panel" waits until it is no longer
// shown.
ScriptRunner::Failure ScriptRunner::Await(const std::string& rest, Answer& answer) {
    // Named, not bound: clang 14 can't capture structured bindings in the lambdas below.
    const auto [limitText, target] = SplitWord(rest);
    const auto pathAndText = SplitWord(target);
    std::string path = pathAndText.first;
    const std::string text = pathAndText.second;
    double limit;
    const bool gone = path.starts_with('!');
    if (gone) path.erase(0, 1);
    // A lone "!" has become an empty path by now and is refused, as is a text after !PATH, which
    // would have nothing to be compared with.
    if (!ParseAwaitLimit(limitText, limit) || path.empty() || (gone && !text.empty()))
        return "await takes seconds (0 to " + std::to_string(int(kMaxAwaitSeconds)) +
               "), a path and optionally a text, or !PATH";
    if (gone) {
        auto hidden = [&] {
            // Looked up again on each test, because the frames in between may destroy or replace
            // the object. One that doesn't exist counts as hidden.
            engine::GameObject* obj = FindObject(path);
            return !obj || !obj->activeInHierarchy();
        };
        if (!RunInRealTime(limit, hidden)) return "'" + path + "' still shown after " + limitText + " s";
        answer["path"] = "!" + path;
        answer["time"] = engine_.time;
        return std::nullopt;
    }
    std::string seen;
    auto shows = [&] {
        engine::GameObject* obj = FindObject(path);
        if (!obj || !obj->activeInHierarchy()) return false;
        auto* label = obj->GetComponent<engine::Text>();
        // Kept outside the lambda for the error message. An object without a label reads as an
        // empty text, so it can satisfy a wait that names no text but not one that does.
        seen = label ? label->text : "";
        return text.empty() || seen == text;
    };
    if (!RunInRealTime(limit, shows)) {
        // The wait says only that it failed, so the object is examined once more to tell a missing
        // one from a hidden one and from a wrong text.
        engine::GameObject* obj = FindObject(path);
        if (!obj) return "no object at '" + path + "' after " + limitText + " s";
        if (!obj->activeInHierarchy()) return "'" + path + "' not shown after " + limitText + " s";
        return "'" + path + "' shows '" + seen + "', not '" + text + "', after " + limitText + " s";
    }
    answer["path"] = path;
    if (!text.empty()) answer["text"] = text;
    answer["time"] = engine_.time;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::AwaitLog(const std::string& rest, Answer& answer) {
    const auto limitAndText = SplitWord(rest);
    const std::string& limitText = limitAndText.first;
    const std::string& text = limitAndText.second;
    double limit;
    if (!ParseAwaitLimit(limitText, limit) || text.empty())
        return "awaitlog takes seconds (0 to " + std::to_string(int(kMaxAwaitSeconds)) + ") and a text";
    std::string found;
    auto logged = [&] {
        // The search starts at the first captured line on each test, so a line logged before this
        // command can end the wait at once. The earliest match is the one reported.
        for (const std::string& line : engine::Log::Captured())
            if (line.find(text) != std::string::npos) return found = line, true;
        return false;
    };
    if (!RunInRealTime(limit, logged)) return "no log line with '" + text + "' after " + limitText + " s";
    answer["line"] = found;
    answer["time"] = engine_.time;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Press(const std::string& rest, Answer& answer) {
    auto* obj = FindObject(rest);
    if (!obj) return "no object at '" + rest + "'";
    auto* events = engine::EventSystem::Get(engine_);
    std::string why;
    // The click goes through the event system, which can refuse an object that exists; its reason
    // then becomes part of the error.
    if (!events || !events->Click(obj, &why)) return "can't press '" + rest + "': " + why;
    answer["path"] = rest;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Type(const std::string& rest, Answer& answer) {
    auto [path, text] = SplitWord(rest);
    auto* obj = FindObject(path);
    if (!obj) return "no object at '" + path + "'";
    // A quoted text is a JSON string: it may begin or end with blanks.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // With exceptions off, text that isn't valid JSON gives a discarded value, which is_string
        // refuses just like another JSON type. Quotes are needed for outer blanks because
        // SplitWord trims them.
        nlohmann::json quoted = nlohmann::json::parse(text, nullptr, false);
        if (!quoted.is_string()) return "type: " + text + " is not a JSON string";
        text = quoted.get<std::string>();
    }
    auto* field = obj->GetComponent<engine::InputField>();
    if (!field || !field->interactable || !obj->activeInHierarchy()) return "'" + path + "' takes no typing";
    field->Focus();
    field->Type(text);
    answer["path"] = path;
    // The answer has what the field holds afterwards, which includes what it held before if typing
    // adds to it.
    answer["text"] = field->text;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Back(const std::string&, Answer&) {
    // The key must be down before the frame runs; running it right here means the next command
    // meets the app after that frame.
    engine_.input.backDown = true;
    runner_.Frame(0);
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Find(const std::string& rest, Answer& answer) {
    if (rest.empty()) return "find takes a name";
    ordered_json paths = ordered_json::array();
    // No match isn't a failure: the list is simply empty.
    for (auto* o : engine_.FindAll(rest)) paths.push_back(o->path());
    answer["paths"] = paths;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Dump(const std::string& rest, Answer& answer) {
    ordered_json list = ordered_json::array();
    if (rest.empty()) {
        // DumpTree doesn't test the object it starts from, so the roots are filtered here. An
        // object named by its path is listed even when inactive.
        for (auto& root : engine_.roots())
            if (root->activeSelf() && !root->destroyed()) DumpTree(root.get(), list);
    } else {
        auto* obj = FindObject(rest);
        if (!obj) return "no object at '" + rest + "'";
        DumpTree(obj, list);
    }
    answer["objects"] = list;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Clock(const std::string& rest, Answer& answer) {
    auto* device = engine_.GetService<engine::Device>();
    if (!device) return "no device clock";
    auto [mode, value] = SplitWord(rest);
    if (mode == "shift") {
        double s;
        if (!ParseSeconds(value, s)) return "clock shift takes seconds";
        if (!device->ShiftClock(s)) return "clock shift would leave " + ClockRange();
    } else if (mode == "local" || mode == "utc") {
        auto iso = engine::ParseIsoTime(value);
        if (!iso) return "clock " + mode + " takes an ISO-8601 time such as 2026-12-22T10:00:00";
        // A local reading keeps the device's zone unless the text names one; a UTC reading keeps the
        // zone.
        int offset = device->NowLocal().utcOffsetMinutes;
        // With a local time of 10:00+02:00 the offset becomes 120 and the clock is set to 08:00
        // UTC. Without a zone, on a device at 60 minutes, 10:00 means 09:00 UTC. In utc mode that
        // device keeps its 60 and shows 11:00.
        if (mode == "local" && iso->utcOffsetMinutes) offset = *iso->utcOffsetMinutes;
        auto utc = iso->ToUtc(mode == "utc" ? 0 : offset);
        if (!utc) return "clock " + mode + " takes a time within " + ClockRange();
        device->SetClock(*utc, offset);
    } else {
        return "clock takes local, utc or shift";
    }
    // Read back from the device, so the answer is in local time for all three modes.
    auto fields = device->NowLocal().Fields();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", fields.year, fields.month, fields.day,
                  fields.hour, fields.minute, fields.second);
    answer["local"] = buf;
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Prefs(const std::string&, Answer& answer) {
    auto* store = engine_.GetService<engine::PrefStore>();
    if (!store) return "no preference store";
    // Going through PrefsJson gives the same sorted keys and repaired texts as its other output;
    // the ordered JSON keeps that order.
    answer["prefs"] = ordered_json::parse(PrefsJson(*store));
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Scene(const std::string&, Answer& answer) {
    answer["scene"] = engine_.sceneName();
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::LogLines(const std::string&, Answer& answer) {
    answer["lines"] = engine::Log::TakeCaptured();
    return std::nullopt;
}

ScriptRunner::Failure ScriptRunner::Quit(const std::string&, Answer&) {
    // This only raises a flag: the command is still answered, and Run stops before reading another
    // line.
    quit_ = true;
    return std::nullopt;
}

// The app can be asked to quit through the engine or through the device, and either ends the
// script.
bool ScriptRunner::AppQuit() const {
    auto* device = engine_.GetService<engine::Device>();
    return engine_.quitRequested() || (device && device->QuitRequested());
}

int ScriptRunner::Run(std::istream& in, std::ostream& out) {
    bool allOk = true;
    std::string line;
    bool tooLong = false;
    // The quit tests come before the read, so a finished run doesn't wait for more input on an
    // open pipe.
    while (!quit_ && !AppQuit() && ReadLine(in, line, tooLong)) {
        if (tooLong) {
            // The long line was dropped, so no command can be named. It counts as a failure, but
            // the script goes on with the next line.
            ordered_json answer = {{"cmd", ""}, {"ok", false}};
            answer["error"] = "line longer than " + std::to_string(kMaxLineBytes) + " bytes";
            out << CompactJson(answer) << "\n";
            allOk = false;
            continue;
        }
        auto [word, rest] = SplitWord(line);
        if (word.empty() || word[0] == '#') continue;  // blank lines and comments
        // A failed command doesn't stop the script: &= still runs the later ones and remembers the
        // failure for the exit code.
        allOk &= RunLine(line, out);
        // Flushed per command, so a program at the other end of a pipe can read the answer before
        // sending its next line.
        out.flush();
    }
    return allOk ? 0 : 1;
}

}  // namespace Morvane
