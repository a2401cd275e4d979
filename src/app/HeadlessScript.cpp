#include "app/HeadlessScript.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "app/Game.h"
#include "mechanics/BoardView.h"
#include "platform/engine/CallQueue.h"
#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace kel {

namespace {

using nlohmann::json;

// A command that cannot be carried out; the message says why.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The script's run: the game and the pace of its frames. In real time each frame waits for its
// share of the wall clock, so that the room service's messages and turn clock arrive between
// frames as they do on a phone.
struct ScriptRun {
  using Clock = std::chrono::steady_clock;
  Game& game;
  bool realtime = false;
  Clock::time_point due{};

  void SetRealtime(bool on) {
    if (on && !realtime) due = Clock::now();
    realtime = on;
  }
  // One frame of the script's frame rate.
  void Frame() {
    const float dt = 1.f / static_cast<float>(game.options().fps);
    game.Frame(dt);
    if (!realtime) return;
    due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    const auto now = Clock::now();
    if (due > now)
      std::this_thread::sleep_until(due);
    else if (now - due > std::chrono::milliseconds(250))
      due = now;  // a slow stretch is not made up for with a burst of frames
  }
};

void Require(bool ok, const std::string& what) {
  if (!ok) throw ScriptError(what);
}

eng::Vec2 ReadPair(const json& v, const char* what) {
  Require(v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number(),
          std::string(what) + " needs [x, y]");
  return {v[0].get<float>(), v[1].get<float>()};
}

void WritePrefs(const json& prefs) {
  Require(prefs.is_object(), "\"prefs\" needs an object of key: value");
  for (auto& [key, v] : prefs.items()) {
    if (v.is_number_integer()) {
      auto n = v.get<int64_t>();
      Require(n >= INT32_MIN && n <= INT32_MAX,
              "pref " + key + ": " + std::to_string(n) + " is not a 32-bit integer");
      eng::Prefs::SetInt(key, int(n));
    } else if (v.is_string()) {
      eng::Prefs::SetString(key, v.get<std::string>());
    } else {
      throw ScriptError("pref " + key + ": only whole numbers and texts can be stored");
    }
  }
}

json DumpOne(Game& game, const std::string& item) {
  auto after = [&](const char* prefix) -> std::optional<std::string> {
    size_t n = std::strlen(prefix);
    if (item.compare(0, n, prefix) == 0) return item.substr(n);
    return std::nullopt;
  };
  if (item == "scene") return game.engine().sceneName();
  if (item == "board") {
    // The board's state hash: two runs, or two devices, that agree on it hold the same pieces at
    // the same places.
    const BoardView* board = BoardView::Of(game.engine());
    Require(board != nullptr, "the scene has no board");
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(board->sim.Hash()));
    return std::string(hex);
  }
  if (item == "sounds") return game.TakeSounds();
  if (item == "log") return eng::Log::TakeRecent();
  if (item == "phone") {
    json list = json::array();
    for (auto& r : game.TakePhoneRequests()) {
      json e = {{"kind", r.kind}};
      if (!r.text.empty()) e["text"] = r.text;
      if (!r.subject.empty()) e["subject"] = r.subject;
      list.push_back(e);
    }
    return list;
  }
  if (auto key = after("pref:")) {
    auto v = eng::Prefs::Store().Peek(*key);
    if (!v) return nullptr;
    if (auto* i = std::get_if<int>(&*v)) return *i;
    return std::get<std::string>(*v);
  }
  if (auto name = after("text:")) {
    auto t = game.LabelText(*name);
    Require(t.has_value(), "no label or input field named " + *name);
    return *t;
  }
  if (auto name = after("active:")) {
    auto* o = game.engine().FindNamed(*name, true);
    Require(o != nullptr, "no object named " + *name);
    return o->activeInHierarchy();
  }
  if (auto name = after("pos:")) {
    auto* o = game.engine().FindNamed(*name, true);
    Require(o != nullptr, "no object named " + *name);
    eng::Vec3 p = o->transform.position();
    return json::array({p.x, p.y, p.z});
  }
  if (auto name = after("shown:")) {
    // Every shown object of that name as the player sees it: its world point, its point on the
    // screen (pixels, y down), how far it is turned there (degrees counter-clockwise, 0 upright)
    // and the sprite it draws. The board goes through the camera; the UI is laid out on its canvas.
    const eng::Camera* cam = eng::Camera::MainOf(game.engine());
    json list = json::array();
    for (const auto& o : game.engine().objects()) {
      if (o->destroyPending() || !o->activeInHierarchy() || !o->AnswersTo(*name)) continue;
      eng::Vec2 at;
      float turn = 0;
      if (eng::CanvasOf(o.get())) {
        const auto c = eng::RectTransform::GeometryOf(o.get()).ScreenCorners();
        at = (c[0] + c[2]) * 0.5f;
        turn = std::atan2(c[0].y - c[1].y, c[1].x - c[0].x) * eng::kRad2Deg;
      } else {
        Require(cam != nullptr, "no camera shows " + *name);
        const eng::CameraView view = cam->View();
        at = view.WorldToScreen(o->transform.position().xy());
        turn = view.ScreenRotation(o->transform.rotation());
      }
      turn = std::round(std::fmod(std::fmod(turn, 360.f) + 360.f, 360.f) * 10) / 10;
      if (turn >= 360) turn = 0;
      const eng::Vec3 w = o->transform.position();
      const auto* sprite = o->GetComponent<eng::SpriteRenderer>();
      list.push_back(json{{"world", {w.x, w.y}},
                          {"screen", {at.x, at.y}},
                          {"turn", turn},
                          {"sprite", sprite && sprite->sprite ? json(sprite->sprite->name) : json(nullptr)}});
    }
    return list;
  }
  if (auto name = after("texts:")) {
    // Every shown label under an object, in the order of the hierarchy (a list's rows, say).
    auto* o = game.engine().FindNamed(*name, true);
    Require(o != nullptr, "no object named " + *name);
    json list = json::array();
    std::function<void(eng::GameObject*)> walk = [&](eng::GameObject* g) {
      if (!g->activeInHierarchy() || g->destroyPending()) return;
      if (auto* t = g->GetComponent<eng::Text>()) list.push_back(t->text);
      for (int i = 0; i < g->childCount(); ++i) walk(g->GetChild(i));
    };
    walk(o);
    return list;
  }
  if (auto name = after("image:")) {
    // The picture an image shows: its name and size, or null when it shows none.
    auto* o = game.engine().FindNamed(*name, true);
    Require(o != nullptr, "no object named " + *name);
    auto* image = o->GetComponent<eng::Image>();
    Require(image != nullptr, *name + " shows no image");
    if (!image->sprite) return nullptr;
    return json{
        {"name", image->sprite->name}, {"width", image->sprite->width}, {"height", image->sprite->height}};
  }
  throw ScriptError("cannot dump \"" + item + "\"");
}

// The items "until" may wait for: those of "dump" that read the scene without taking anything.
bool Waitable(const std::string& item) {
  for (const char* prefix : {"active:", "text:", "pref:", "pos:"})
    if (item.rfind(prefix, 0) == 0 && item.size() > std::strlen(prefix)) return true;
  return item == "scene";
}

// "*" stands for any non-empty text; anything else must equal the value as JSON (1 equals 1.0).
bool Matches(const json& value, const json& want) {
  if (want.is_string() && want.get<std::string>() == "*")
    return value.is_string() && !value.get<std::string>().empty();
  return value == want;
}

// Runs frames in real time until every item has its value or the time is up, and prints the
// outcome with the values last read. An object that is not there yet reads as null.
void Until(ScriptRun& run, const json& cmd, std::ostream& out) {
  const json& items = cmd["until"];
  Require(items.is_object() && !items.empty(), "\"until\" needs an object of dump item: value");
  for (auto& entry : items.items())
    Require(Waitable(entry.key()),
            "\"until\" cannot wait for \"" + entry.key() + "\": scene, active:, text:, pref: or pos:");
  Require(cmd.contains("seconds") && cmd["seconds"].is_number() && cmd["seconds"].get<double>() > 0,
          "\"until\" needs \"seconds\", the longest wait");
  auto read = [&](json& values) {
    bool all = true;
    for (auto& [item, want] : items.items()) {
      json v;
      try {
        v = DumpOne(run.game, item);
      } catch (const ScriptError&) {
        v = nullptr;
      }
      all = all && Matches(v, want);
      values[item] = v;
    }
    return all;
  };
  const bool wasRealtime = run.realtime;
  run.SetRealtime(true);
  const auto deadline = ScriptRun::Clock::now() + std::chrono::duration<double>(cmd["seconds"].get<double>());
  json values = json::object();
  bool met = read(values);
  while (!met && ScriptRun::Clock::now() < deadline) {
    run.Frame();
    met = read(values);
  }
  run.SetRealtime(wasRealtime);
  json result = {{"until", met}};
  for (auto& [item, v] : values.items()) result[item] = v;
  out << result.dump() << std::endl;
}

void Run(ScriptRun& run, const json& cmd, std::ostream& out) {
  Game& game = run.game;
  Require(cmd.is_object() && !cmd.empty(), "a command is a JSON object such as {\"frames\": 60}");
  if (cmd.contains("prefs")) return WritePrefs(cmd["prefs"]);
  if (cmd.contains("load")) {
    Require(cmd["load"].is_string(), "\"load\" needs a scene name");
    std::string name = cmd["load"];
    Require(game.HasScene(name), "no scene named " + name);
    game.engine().LoadScene(name);
    run.Frame();  // the load takes effect at the end of this frame
    return;
  }
  if (cmd.contains("realtime")) {
    Require(cmd["realtime"].is_boolean(), "\"realtime\" needs true or false");
    run.SetRealtime(cmd["realtime"].get<bool>());
    return;
  }
  if (cmd.contains("until")) return Until(run, cmd, out);
  if (cmd.contains("frames")) {
    Require(cmd["frames"].is_number_integer() && cmd["frames"].get<int64_t>() >= 0,
            "\"frames\" needs a count");
    for (int64_t i = 0, n = cmd["frames"]; i < n; ++i) run.Frame();
    return;
  }
  if (cmd.contains("seconds")) {
    Require(cmd["seconds"].is_number() && cmd["seconds"].get<double>() >= 0, "\"seconds\" needs a duration");
    long n = std::lround(cmd["seconds"].get<double>() * game.options().fps);
    for (long i = 0; i < n; ++i) run.Frame();
    return;
  }
  if (cmd.contains("wait_web")) {
    Require(cmd["wait_web"].is_number() && cmd["wait_web"].get<double>() > 0,
            "\"wait_web\" needs the longest wait in seconds");
    // Web answers come from worker threads in real time, so the game runs frames until every
    // call has been answered; the answers themselves may ask more.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(cmd["wait_web"].get<double>());
    do {
      run.Frame();
      if (eng::CallQueue::PendingEverywhere() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    Require(false, "web calls still unanswered after " + cmd["wait_web"].dump() + " s");
  }
  if (cmd.contains("tap")) {
    Require(cmd["tap"].is_string(), "\"tap\" needs a button name");
    std::string why;
    Require(game.Tap(cmd["tap"], &why), why);
    run.Frame();
    return;
  }
  if (cmd.contains("text")) {
    Require(cmd["text"].is_string() && cmd.contains("value") && cmd["value"].is_string(),
            "\"text\" needs a field name and a \"value\" text");
    std::string why;
    Require(game.TypeText(cmd["text"], cmd["value"], &why), why);
    run.Frame();
    return;
  }
  if (cmd.contains("pointer")) {
    Require(cmd["pointer"].is_string(), "\"pointer\" needs down, move or up");
    std::string kind = cmd["pointer"];
    Require(kind == "down" || kind == "move" || kind == "up", "\"pointer\" needs down, move or up");
    eng::Vec2 screen;
    if (cmd.contains("world"))
      screen = game.WorldToScreen(ReadPair(cmd["world"], "\"world\""));
    else if (cmd.contains("screen"))
      screen = ReadPair(cmd["screen"], "\"screen\"");
    else
      throw ScriptError("\"pointer\" needs \"world\": [x, y] or \"screen\": [px, py]");
    game.Pointer(kind, screen);
    run.Frame();
    return;
  }
  if (cmd.contains("clock")) {
    Require(cmd["clock"].is_string(), "\"clock\" needs a local time such as 2026-12-22T10:00:00");
    auto r = eng::ParseIsoLocal(cmd["clock"]);
    Require(r.ticks.has_value(), "\"clock\": " + r.error);
    eng::LocalClock::SetFixed(*r.ticks);
    return;
  }
  if (cmd.contains("advance_ms")) {
    Require(cmd["advance_ms"].is_number_integer(), "\"advance_ms\" needs whole milliseconds");
    eng::LocalClock::Advance(cmd["advance_ms"].get<int64_t>());
    return;
  }
  if (cmd.contains("dump")) {
    Require(cmd["dump"].is_array(), "\"dump\" needs a list such as [\"scene\", \"pref:coins\"]");
    json result = json::object();
    for (auto& item : cmd["dump"]) {
      Require(item.is_string(), "\"dump\" items are names");
      result[item.get<std::string>()] = DumpOne(game, item);
    }
    out << result.dump() << std::endl;
    return;
  }
  if (cmd.contains("screenshot")) {
    Require(cmd["screenshot"].is_string(), "\"screenshot\" needs a file name");
    std::string why;
    Require(game.Screenshot(cmd["screenshot"], &why), why);
    return;
  }
  throw ScriptError("unknown command " + cmd.begin().key());
}

}  // namespace

int RunHeadlessScript(Game& game, std::istream& in, std::ostream& out, std::ostream& err) {
  int bad = 0, lineNo = 0;
  ScriptRun run{game};
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;  // blank lines and comments
    try {
      Run(run, json::parse(line), out);
    } catch (const json::exception& e) {
      ++bad;
      err << "script line " << lineNo << ": " << e.what() << std::endl;
    } catch (const ScriptError& e) {
      ++bad;
      err << "script line " << lineNo << ": " << e.what() << std::endl;
    }
    if (game.QuitRequested()) break;
  }
  return bad;
}

}  // namespace kel
