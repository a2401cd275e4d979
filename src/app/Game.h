#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/engine/Engine.h"
#include "platform/phone/PhoneServices.h"
#include "platform/render/Graphics.h"

namespace kel {

// One run of the game, with or without a window: the engine with its subsystems, the stored
// settings, the deployment settings, the scenes. The window loop and the headless script both
// drive it through Frame() and the input calls here, so a script exercises what a player does.
class Game {
 public:
  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Everything before the first frame. False with a message when the run cannot start (a bad
  // deployment settings file, an unknown scene).
  bool Start(std::string* error);

  eng::Engine& engine() { return *engine_; }
  const Options& options() const { return options_; }
  void Frame(float dt);
  void Render(eng::Graphics& g);
  bool QuitRequested() const;

  // The script's and the tests' hands and eyes.
  bool HasScene(const std::string& name) const;
  bool Tap(const std::string& name, std::string* why);
  bool TypeText(const std::string& field, const std::string& value, std::string* why);
  void Pointer(const std::string& kind, eng::Vec2 screenPx);  // "down", "move", "up"
  void Back();
  eng::Vec2 WorldToScreen(eng::Vec2 world) const;
  std::optional<std::string> LabelText(const std::string& name) const;
  std::vector<std::string> TakeSounds();
  std::vector<eng::PhoneRequest> TakePhoneRequests();
  // Renders the current frame offscreen at the frame size and writes a PNG.
  bool Screenshot(const std::string& path, std::string* why);

 private:
  // The social package and the game backend client on the deployment's endpoints.
  void InstallWebClients(const std::string& prefsPath);

  Options options_;
  std::unique_ptr<eng::Engine> engine_;
  bool installedSocial_ = false, installedBackend_ = false;
};

}  // namespace kel
