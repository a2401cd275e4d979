#pragma once
#include <functional>
#include <string>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace eng {
class Engine;
class GameObject;
class Image;
class Text;
class Button;
}  // namespace eng

namespace kel {

class FacebookLogin;

// The login panel (with its picture carousel) and the welcome-back reward panel, and the scene's
// FacebookLogin controller, under the menu's canvas.
void BuildLoginPanels(eng::Engine& engine, eng::GameObject* canvas);

// The small builders the profile's menu panels share.
namespace panel_ui {

inline const eng::Color kAccent = eng::Color::Hex(0x2fb36d);  // the main action
inline const eng::Color kGold = eng::Color::Hex(0xf5c542);
inline const eng::Color kViolet = eng::Color::Hex(0x9b6bff);
inline const eng::Color kPanel = eng::Color::Hex(0x1f2b40);
inline const eng::Color kInk = eng::Color::Hex(0xf3e9d2);

// The scene's FacebookLogin, made on first use: the panel builders may run in any order.
FacebookLogin* SceneFacebookLogin(eng::Engine& e, eng::GameObject* canvas);

eng::GameObject* Ui(eng::Engine& e, const std::string& name, eng::GameObject* parent, eng::Vec2 anchor,
                    eng::Vec2 pos, eng::Vec2 size);
// A full-screen modal: a dimmed backdrop that swallows presses, opening with a short fade.
eng::GameObject* Modal(eng::Engine& e, const std::string& name, eng::GameObject* parent);
eng::Image* Panel(eng::Engine& e, const std::string& name, eng::GameObject* parent, eng::Vec2 anchor,
                  eng::Vec2 pos, eng::Vec2 size, eng::Color color, float radius = 36);
eng::Text* Label(eng::Engine& e, const std::string& name, eng::GameObject* parent, eng::Vec2 anchor,
                 eng::Vec2 pos, eng::Vec2 size, const std::string& text, float fontSize, bool bold = false,
                 eng::Color color = kInk);
eng::Button* MakeButton(eng::Engine& e, const std::string& name, eng::GameObject* parent, eng::Vec2 anchor,
                        eng::Vec2 pos, eng::Vec2 size, const std::string& caption, eng::Color color,
                        std::function<void()> onClick);
// Adds "<controller>.<field>" to the names the object answers to.
void Alias(eng::GameObject* obj, const std::string& controller, const std::string& field);
// A fade every time the object is switched on, and a short fade of its picture after it is switched
// off (the object itself is off at once).
void OpenTween(eng::GameObject* obj);
eng::TextureRef CoinIcon();
eng::TextureRef GemIcon();

}  // namespace panel_ui

}  // namespace kel
