#pragma once
#include <functional>
#include <string>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"
#include "scenes/menu/LoginPanels.h"

namespace eng {
class Button;
}

namespace kel {

class MenuManager;

// The menu controller's own pieces of the scene, in the look the other menu panels share.
namespace menu_ui {

using namespace panel_ui;

inline const eng::Color kQuiet = eng::Color::Hex(0x3a4a66);  // secondary buttons
inline const eng::Color kCard = eng::Color::Hex(0x24324b);

// Names an object after a MenuManager field and lets scripts find it as "MenuManager.<field>".
eng::GameObject* Field(eng::GameObject* obj, const std::string& field);
// A button named after the operation it calls ("OnPlayGameClicked:2").
eng::Button* Op(eng::Engine& e, eng::GameObject* parent, const std::string& op, eng::Vec2 anchor,
                eng::Vec2 pos, eng::Vec2 size, const std::string& caption, eng::Color color,
                std::function<void()> onClick);
// A hidden modal named after its field, with a rounded card and a gold title; returns the card.
eng::GameObject* Dialog(eng::Engine& e, eng::GameObject* canvas, const std::string& field, eng::Vec2 size,
                        const std::string& title, eng::GameObject** modal = nullptr);
// A pop of the child "card" as well as the modal's fade, each time the modal opens.
void PopCard(eng::GameObject* modal);

eng::TextureRef ToggleOn();
eng::TextureRef ToggleOff();
eng::TextureRef GearIcon();
eng::TextureRef TrophyIcon();
eng::TextureRef ShopIcon();
eng::TextureRef TargetIcon();
eng::TextureRef BookIcon();

}  // namespace menu_ui

}  // namespace kel
