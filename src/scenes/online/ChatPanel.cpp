#include "scenes/online/ChatPanel.h"

#include <functional>
#include <memory>
#include <string>

#include "match/CarromGameManager.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/board/MatchHud.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

const char* kController = "CarromGameManager";
const Color kChatBlue = Color::Hex(0x3b6fd8);
const Color kQuiet = Color::Hex(0x3a4a66);
const Color kBubble = Color::Hex(0xfdf8ec);
const Color kBubbleInk = Color::Hex(0x1f2b40);

eng::GameObject* Field(eng::GameObject* o, const std::string& field) {
  Alias(o, kController, field);
  return o;
}

// A button that calls the controller while it is there.
eng::Button* Op(eng::Engine& e, CarromGameManager& gm, eng::GameObject* parent, const std::string& name, Vec2 anchor,
                Vec2 pos, Vec2 size, const std::string& caption, Color color,
                const std::function<void(CarromGameManager&)>& call) {
  eng::Ref<CarromGameManager> ctl(&gm);
  eng::Button* b = MakeButton(e, name, parent, anchor, pos, size, caption, color, [ctl, call] {
    if (ctl) call(*ctl.get());
  });
  Field(b->gameObject(), name);
  return b;
}

// A speech bubble with three dots: the chat button's face.
eng::TextureRef ChatIcon() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("icon_chat", 96, 96);
    eng::TexturePainter p(*tex);
    p.FillRoundedRect({8, 14, 80, 56}, 22, Color::White());
    for (float x = 24; x <= 36; x += 2) p.Line({x, 62}, {18, 86}, 4, Color::White());  // the tail
    for (float x : {28.f, 48.f, 68.f}) p.FillCircle({x, 42}, 7, kChatBlue);
    return tex;
  }();
  return t;
}

// A bubble's tail: a wedge from its base on the bubble's edge to a tip towards the picture, at the
// bottom left for the own bubble (base along the top) and at the top right for the other's.
eng::TextureRef BubbleTail(bool down) {
  static eng::TextureRef tails[2];
  eng::TextureRef& t = tails[down ? 1 : 0];
  if (!t) {
    t = std::make_shared<eng::Texture>(down ? "chat_tail_down" : "chat_tail_up", 48, 48);
    eng::TexturePainter p(*t);
    for (float x = 8; x <= 40; x += 2)
      if (down)
        p.Line({x, 2}, {6, 44}, 4, kBubble);
      else
        p.Line({48 - x, 46}, {42, 4}, 4, kBubble);
  }
  return t;
}

// A bubble beside a player's picture: the animator (trigger "chat") with its label. The own one
// sits above the bottom corner with its tail down towards the picture, the other's below the top
// corner with its tail up.
void Bubble(eng::Engine& e, eng::GameObject* canvas, bool own, eng::Ref<eng::Animator>& anim,
            eng::Ref<eng::Text>& label) {
  const std::string animName = own ? "chatAnimatorLeft" : "chatAnimatorRight";
  // Clear of the own slider's handle in the middle, and of the top corner's name and score.
  const Vec2 centre = own ? Vec2{265, 1600} : Vec2{815, 320};
  auto* o = Field(Ui(e, animName, canvas, {0, 0}, {centre.x - 230, centre.y - 65}, {460, 130}), animName);
  o->aliases.push_back(animName);
  o->AddComponent<eng::CanvasGroup>();
  auto* body = o->AddComponent<eng::Image>();
  body->color = kBubble;
  body->cornerRadius = 44;
  body->raycastTarget = false;
  auto* tail = Ui(e, "tail", o, own ? Vec2{0, 1} : Vec2{1, 0}, own ? Vec2{40, 40} : Vec2{-40, -40}, {48, 48});
  auto* tailImg = tail->AddComponent<eng::Image>();
  tailImg->sprite = BubbleTail(own);
  tailImg->raycastTarget = false;
  const std::string textName = own ? "leftChatText" : "rightChatText";
  eng::Text* t = Label(e, textName, o, {0.5f, 0.5f}, {0, 0}, {420, 116}, "", 36, true, kBubbleInk);
  t->richText = false;  // a player's words, shown as typed
  Field(t->gameObject(), textName);
  t->gameObject()->aliases.push_back(textName);
  auto* a = o->AddComponent<eng::Animator>();
  a->AddState(match_hud::Notice("chat", 2.6f));
  o->SetActive(false);
  anim.reset(a);
  label.reset(t);
}

}  // namespace

void AddChatPanel(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm) {
  eng::GameObject* canvas = hud.canvas;

  // The chat button in the own corner's far side; shown once the match has begun.
  auto* button = Op(e, gm, canvas, "chatButton", {0, 0}, {920, 1730}, {120, 120}, "", kChatBlue,
                    [](CarromGameManager& c) { c.OpenChatWindow(); });
  button->gameObject()->GetComponent<eng::Image>()->cornerRadius = 60;
  button->gameObject()->aliases.push_back("OpenChatWindow");
  auto* icon = Ui(e, "icon", button->gameObject(), {0.5f, 0.5f}, {0, 2}, {84, 84})->AddComponent<eng::Image>();
  icon->sprite = ChatIcon();
  icon->raycastTarget = false;
  button->gameObject()->SetActive(false);
  gm.chatButton.reset(button->gameObject());

  Bubble(e, canvas, true, gm.chatAnimatorLeft, gm.leftChatText);
  Bubble(e, canvas, false, gm.chatAnimatorRight, gm.rightChatText);

  // The panel: a dimmed screen (no touch gets through to the board) and a card of lines.
  auto* panel = Field(Modal(e, "chatMessagePanel", canvas), "chatMessagePanel");
  auto* card = Panel(e, "card", panel, {0.5f, 1}, {0, -330}, {980, 860}, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 36}, {700, 90}, "Chat", 60, true, kGold);
  Op(e, gm, card, "CloseChatWindow", {1, 0}, {-24, 24}, {110, 110}, "X", kQuiet,
     [](CarromGameManager& c) { c.CloseChatWindow(); });
  int i = 0;
  for (const char* line : kChatPresets) {
    const Vec2 at{i % 2 == 0 ? -230.f : 230.f, 160.f + (i / 2) * 150.f};
    const std::string name = "sendChatMessage:" + std::to_string(i++);
    // Each preset sends the text of its own label.
    eng::Ref<CarromGameManager> ctl(&gm);
    auto self = std::make_shared<eng::Ref<eng::GameObject>>();
    eng::Button* preset = MakeButton(e, name, card, {0.5f, 0}, at, {440, 124}, line, kChatBlue, [ctl, self] {
      if (ctl && *self) ctl->sendChatMessage(self->get());
    });
    self->reset(preset->gameObject());
    Field(preset->gameObject(), name);
  }

  // The typed line: hidden in random matches unless the scene allows it.
  auto* box = Panel(e, "messageBox", card, {0, 1}, {40, -50}, {640, 124}, kInk, 28);
  auto* field = box->gameObject()->AddComponent<eng::InputField>();
  field->characterLimit = static_cast<int>(CarromGameManager::kChatLength);
  auto* typed = Label(e, "text", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {600, 110}, "", 40, false, kBubbleInk);
  typed->richText = false;
  auto* hint = Label(e, "placeholder", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {600, 110}, "Type a message", 40,
                     false, Color(0.1f, 0.1f, 0.1f, 0.35f));
  field->textComponent = typed;
  field->placeholder = hint;
  Field(box->gameObject(), "messageBox");
  box->gameObject()->aliases.push_back("messageBox");
  gm.messageBox.reset(field);
  eng::GameObject* send = Op(e, gm, card, "sendMessageButton", {1, 1}, {-40, -50}, {240, 124}, "Send", kAccent,
                             [](CarromGameManager& c) { c.sendChatMessage(); })
                              ->gameObject();
  send->aliases.push_back("sendChatMessage");
  gm.sendMessageButton.reset(send);
  panel->SetActive(false);
  gm.chatMessagePanel.reset(panel);
}

}  // namespace kel
