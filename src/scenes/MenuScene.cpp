#include "scenes/MenuScene.h"

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;

// A carrom piece: a disc with a turned ring and a soft shadow.
eng::TextureRef PaintPiece(Color face, Color ring) {
  auto tex = std::make_shared<eng::Texture>("title_piece", 96, 96);
  eng::TexturePainter p(*tex);
  p.FillCircle({49, 51}, 44, Color(0, 0, 0, 0.35f));
  p.FillCircle({48, 48}, 44, eng::Paint::Radial({40, 38}, 50, face, Color::Lerp(face, Color::Black(), 0.25f)));
  p.Ring({48, 48}, 30, 4, ring);
  p.Ring({48, 48}, 14, 3, ring);
  return tex;
}

eng::GameObject* UiObject(eng::Engine& e, const char* name, eng::GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  auto* o = e.CreateObject(name, parent);
  o->AddComponent<eng::RectTransform>()->Place(anchor, pos, size);
  return o;
}

}  // namespace

void BuildMenuScene(eng::Engine& e) {
  auto* cam = e.CreateObject("Main Camera")->AddComponent<eng::Camera>();
  cam->orthographicSize = 5;
  cam->backgroundColor = Color::Hex(0x20304a);

  struct PieceSpot {
    Vec2 at;
    Color face, ring;
  };
  const Color ivory = Color::Hex(0xf3e9d2), ebony = Color::Hex(0x2b2623), queen = Color::Hex(0xb3202a);
  const PieceSpot spots[] = {
      {{0, 0.2f}, queen, Color::Hex(0x7a1018)},     {{-0.95f, 0.2f}, ivory, Color::Hex(0xb9a98a)},
      {{0.95f, 0.2f}, ebony, Color::Hex(0x5a514b)}, {{-0.48f, -0.62f}, ebony, Color::Hex(0x5a514b)},
      {{0.48f, -0.62f}, ivory, Color::Hex(0xb9a98a)},
  };
  for (const auto& s : spots) {
    auto* o = e.CreateObject("TitlePiece");
    o->transform.localPosition = {s.at.x, s.at.y, 0};
    auto* sr = o->AddComponent<eng::SpriteRenderer>();
    sr->sprite = PaintPiece(s.face, s.ring);
    sr->pixelsPerUnit = 110;
  }

  auto* canvasObj = e.CreateObject("Canvas");
  canvasObj->AddComponent<eng::Canvas>();
  auto* title = UiObject(e, "titleText", canvasObj, {0.5f, 0.28f}, {0, 0}, {1000, 200})->AddComponent<eng::Text>();
  title->text = "Kelvara";
  title->fontSize = 150;
  title->bold = true;
  title->color = Color::Hex(0xf5d58a);
  auto* sub = UiObject(e, "subtitleText", canvasObj, {0.5f, 0.36f}, {0, 0}, {1000, 80})->AddComponent<eng::Text>();
  sub->text = "<color=#f3e9d2ff>carrom</color> <color=#f5d58aff>for two</color>";
  sub->fontSize = 56;

  // A ring that fills as the menu is being made: it marks the screen as a placeholder.
  auto* track = UiObject(e, "loadingTrack", canvasObj, {0.5f, 0.72f}, {0, 0}, {180, 180})->AddComponent<eng::Image>();
  track->sprite = [] {
    auto t = std::make_shared<eng::Texture>("ring", 128, 128);
    eng::TexturePainter(*t).Ring({64, 64}, 62, 14, Color::White());
    return t;
  }();
  track->color = Color(1, 1, 1, 0.18f);
  auto* fill = UiObject(e, "loadingRing", canvasObj, {0.5f, 0.72f}, {0, 0}, {180, 180})->AddComponent<eng::Image>();
  fill->sprite = track->sprite;
  fill->color = Color::Hex(0xf5d58a);
  fill->type = eng::Image::Type::Filled;
  fill->fillMethod = eng::Image::FillMethod::Radial360;
  fill->fillOrigin = eng::Image::kRadialTop;
  fill->fillAmount = 0.7f;
  auto* note = UiObject(e, "noteText", canvasObj, {0.5f, 0.82f}, {0, 0}, {1000, 80})->AddComponent<eng::Text>();
  note->text = "The menu is on its way";
  note->fontSize = 40;
  note->color = Color(1, 1, 1, 0.7f);
}

}  // namespace kel
