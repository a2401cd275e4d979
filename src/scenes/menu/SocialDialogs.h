#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

// The social network's screens as the menu shows them (sign-in, friend picker, share
// confirmation) and the SocialDialogsHost that opens them, on top of the menu's other panels.
void BuildSocialDialogs(eng::Engine& engine, eng::GameObject* canvas);

}  // namespace kel
