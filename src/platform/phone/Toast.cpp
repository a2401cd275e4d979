/*
 * Keeps one global note, which Toast sets and ToastLayer times and draws. Showing a note only
 * stores it; the clock starts at the layer's first Update after that, so a note set during a long
 * load still gets its full time.
 */
#include "platform/phone/Toast.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/render/TextRaster.h"

namespace eng {

namespace {
struct ToastState {
  std::string text;
  float seconds = 0;
  double shownAt = -1;  // game time of the first frame it showed; -1 until then
};
ToastState& State() {
  static ToastState s;
  return s;
}
}  // namespace

void Toast::Show(const std::string& text, float seconds) { State() = {text, seconds, -1}; }
void Toast::Clear() { State() = {}; }
const std::string& Toast::Current() { return State().text; }

void ToastLayer::Update() {
  auto& s = State();
  if (s.text.empty()) return;
  double now = engine().unscaledTime();
  // Unscaled time keeps the note expiring while the game is slowed or paused.
  if (s.shownAt < 0) s.shownAt = now;
  if (s.seconds > 0 && now - s.shownAt >= s.seconds) Toast::Clear();
}

void ToastLayer::DrawScreen(Graphics& g) {
  const auto& s = State();
  if (s.text.empty()) return;
  // Sizes are given for a 1080 x 1920 screen and the tighter axis decides: 540 x 1920 gives 0.5,
  // so 38 becomes 19 pixels.
  float scale = std::min(g.width() / 1080.f, g.height() / 1920.f);
  TextStyle style;
  style.pixelSize = std::max(10, int(38 * scale));
  style.wrapWidth = int(g.width() * 0.8f);
  style.align = TextAlign::Center;
  TextureRef tex = RasterizeText({{s.text, Color::White()}}, style);
  Vec2 size{float(tex->width), float(tex->height)};
  Vec2 pad{36 * scale, 22 * scale};
  // Puts the text's lower edge 200 scaled units above the bottom; taller text grows upwards.
  Vec2 center{g.width() * 0.5f, g.height() - 200 * scale - size.y * 0.5f};
  g.DrawQuad(nullptr, center, size + pad * 2, 0, Color(0.08f, 0.08f, 0.1f, 0.88f));
  g.DrawQuad(tex.get(), center, size, 0, Color::White());
}

}  // namespace eng
