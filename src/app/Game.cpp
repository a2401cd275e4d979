/*
 * Builds one run of the game around an engine and gives the window loop and the script the same
 * handle on it. Start() puts the process-wide services in place first (deployment settings, clock,
 * stored settings, phone), then the engine with its subsystems, then the first scene, because each
 * stage may use the ones before it. The calls after that go through engine_, so they need a
 * Start() that returned true. The destructor takes things down in the opposite direction, engine
 * first.
 */
#include "app/Game.h"

#include <SDL.h>

#include <typeinfo>

#include "match/ComputerPlayer.h"
#include "platform/anim/AnimSystem.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/MixerAudioBackend.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/backend/HttpGameBackend.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/net/RoomClient.h"
#include "platform/phone/Toast.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/social/HttpSocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/store/SqlitePrefsStore.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clickable.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/Scenes.h"
#include "shell/LevelManager.h"

namespace kel {

Game::Game(Options options) : options_(std::move(options)) {}

// Also runs after a Start() that failed early, when engine_ is still null and neither web client
// flag is set.
Game::~Game() {
  // Scene objects go before the subsystems they talk to, while this engine is current.
  if (engine_) engine_->MakeCurrent();
  // Reset by hand because members are destroyed only after this body ends: left to that, the scene
  // objects would outlive the web clients and the stored settings removed below.
  engine_.reset();
  // Then the web clients, whose workers finish the call in flight; no answer is delivered now.
  if (installedBackend_) eng::GameBackend::Install(nullptr);
  if (installedSocial_) eng::SocialPackage::Install(nullptr);
  eng::Prefs::Install(nullptr);
}

// On false, *error holds the reason and whatever was installed so far stays until the destructor.
// A bad settings file stops the run before an engine exists, an unknown scene only after
// everything else is set up.
bool Game::Start(std::string* error) {
  std::string configPath =
      options_.configPath.empty() ? eng::DefaultDeploymentSettingsPath() : options_.configPath;
  auto deployment = eng::LoadDeploymentSettings(configPath);
  if (!deployment.ok) {
    *error = deployment.error;
    return false;
  }
  eng::InstallDeploymentSettings(deployment.settings);

  if (options_.nowTicks) eng::LocalClock::SetFixed(*options_.nowTicks);

  std::string prefsPath = options_.prefsPath.empty() ? eng::DefaultPrefsPath() : options_.prefsPath;
  auto opened = eng::OpenPrefsStore(prefsPath);
  // Persistence and message are read before the store is moved out of the result below.
  bool persistent = opened.Persistent();
  std::string prefsNote = opened.message;
  eng::Prefs::Install(std::move(opened.store));
  if (!prefsNote.empty()) {
    eng::Log::Warn("stored settings: ", prefsNote);
    // A store that only lives in memory stays on screen: the player must know nothing is saved.
    eng::Toast::Show(prefsNote, persistent ? 6.f : 0.f);
  }

  if (options_.headless)
    eng::Phone::Install(std::make_unique<eng::RecordingPhoneServices>());
  else
    eng::Phone::Install(std::make_unique<eng::DesktopPhoneServices>());

  eng::Screen::width = options_.width;
  eng::Screen::height = options_.height;

  engine_ = std::make_unique<eng::Engine>();
  engine_->MakeCurrent();
  // Seeded before any subsystem or scene exists, so that every draw from this generator during
  // set-up already follows the seed.
  if (options_.seed) engine_->random().Seed(*options_.seed);
  engine_->AddSubsystem<eng::Input>();
  engine_->AddSubsystem<eng::UiSystem>();
  engine_->AddSubsystem<eng::AnimSystem>();
  engine_->AddSubsystem<eng::PhysicsWorld>();
  engine_->AddSubsystem<eng::AudioSystem>(options_.headless ? std::make_unique<eng::SilentAudioBackend>()
                                                            : eng::MixerAudioBackend::OpenOrSilent());
  engine_->AddSubsystem<eng::RenderSystem>(*engine_);
  // One connection to the room service for the whole run: scenes come and go, the room stays.
  engine_->AddSubsystem<eng::net::RoomClient>(*engine_);
  InstallWebClients(prefsPath);
  auto& seats = engine_->AddSubsystem<ComputerSeats>();
  seats.waitForAnswer = options_.headless;
  // With two levels the first goes to the bottom seat here and the last to LevelManager below: {1,
  // 3} gives bottom 1 and computerLevel 3. A single {2} leaves bottom at its default and sets
  // computerLevel to 2.
  if (options_.computers.size() == 2) seats.bottom = static_cast<ComputerLevel>(options_.computers[0]);

  RegisterScenes();
  engine_->SetFallbackScene("menu");

  auto* toast = engine_->CreateObject("Toast");
  toast->AddComponent<eng::ToastLayer>();
  // Scene changes must not take the toast layer with them, since messages can be shown in any
  // scene.
  engine_->DontDestroyOnLoad(toast);

  std::string first = options_.scene.empty() ? "menu" : options_.scene;
  // Can only be asked once RegisterScenes() has filled the registry.
  if (!HasScene(first)) {
    *error = "no scene named " + first;
    return false;
  }
  engine_->LoadSceneNow(first);
  // --computers: the match the menu's computer button would set up, before the scene starts.
  if (!options_.computers.empty() && LevelManager::instance) {
    LevelManager::instance->gameMode = COMPUTER_MODE;
    LevelManager::instance->computerLevel = static_cast<ComputerLevel>(options_.computers.back());
  }
  return true;
}

void Game::InstallWebClients(const std::string& prefsPath) {
  const eng::DeploymentSettings& d = eng::Deployment();
  // A social package installed before the game started (a test's, an embedder's) brings its own
  // backend arrangement: the backend takes saves only with tokens of the social service it asks,
  // so the two clients go in together or not at all. An empty endpoint keeps the offline one.
  const bool ownSocial = typeid(eng::SocialPackage::Get()) == typeid(eng::OfflineSocialPackage);
  if (ownSocial && !d.socialEndpoint.empty()) {
    eng::HttpSocialOptions social;
    social.endpoint = d.socialEndpoint;
    // Beside the stored settings, so a run on its own --prefs never sees the player's session.
    social.sessionPath =
        options_.prefsPath.empty() ? eng::DefaultSocialSessionPath() : prefsPath + ".social-session";
    eng::HttpSocialPackage::InstallInto(*engine_, std::move(social));
    // The flags make the destructor remove only clients this run put in; one installed beforehand
    // stays in place.
    installedSocial_ = true;
  }
  if (ownSocial && !d.BackendEndpointList().empty() &&
      typeid(eng::GameBackend::Get()) == typeid(eng::OfflineGameBackend)) {
    eng::HttpGameBackend::InstallInto(*engine_, d);
    installedBackend_ = true;
  }
  // Comes last so that the link reaches whichever package is now in use, the HTTP one included.
  if (!options_.appLink.empty()) eng::SocialPackage::Get().SetAppLink(options_.appLink);
}

// The engine is made current on every call, as another Game in the same process may have made its
// own current in between.
void Game::Frame(float dt) {
  engine_->MakeCurrent();
  engine_->Frame(dt);
}

void Game::Render(eng::Graphics& g) {
  engine_->MakeCurrent();
  if (auto* r = engine_->Get<eng::RenderSystem>()) r->Render(g);
}

bool Game::QuitRequested() const { return eng::Phone::Get().quitRequested(); }

bool Game::HasScene(const std::string& name) const { return eng::SceneRegistry::Find(name) != nullptr; }

// The first live object of that name with a Button or a Clickable decides the result; matches with
// neither are passed over. If it refuses the press the search ends, even if a later object of the
// same name would accept. A Button wins over a Clickable on the same object. *why is written only
// on failure and must not be null.
bool Game::Tap(const std::string& name, std::string* why) {
  for (const auto& o : engine_->objects()) {
    if (o->destroyPending() || !o->activeInHierarchy() || !o->AnswersTo(name)) continue;
    if (auto* b = o->GetComponent<eng::Button>()) {
      if (b->Press()) return true;
      *why = "the button " + name + " is not interactable";
      return false;
    }
    if (auto* c = o->GetComponent<eng::Clickable>()) {
      if (c->Press()) return true;
      *why = name + " cannot be pressed now";
      return false;
    }
  }
  *why = "no active button named " + name;
  return false;
}

// Unlike Tap(), nothing can refuse here: the first active match that has an InputField takes the
// text.
bool Game::TypeText(const std::string& field, const std::string& value, std::string* why) {
  for (const auto& o : engine_->objects()) {
    if (o->destroyPending() || !o->activeInHierarchy() || !o->AnswersTo(field)) continue;
    if (auto* f = o->GetComponent<eng::InputField>()) {
      f->SetTextFromScript(value);
      return true;
    }
  }
  *why = "no active input field named " + field;
  return false;
}

// Any kind other than "down" and "up" counts as a move, so callers check the word first, as the
// script does.
void Game::Pointer(const std::string& kind, eng::Vec2 px) {
  auto* input = engine_->Get<eng::Input>();
  if (kind == "down")
    input->InjectPointerDown(px);
  else if (kind == "up")
    input->InjectPointerUp(px);
  else
    input->InjectPointerMove(px);
}

void Game::Back() { engine_->Get<eng::Input>()->InjectBack(); }

// Without a main camera the point comes back unchanged, as if world units were pixels.
eng::Vec2 Game::WorldToScreen(eng::Vec2 world) const {
  engine_->MakeCurrent();
  if (auto* cam = eng::Camera::MainOf(*engine_)) return cam->WorldToScreenPoint({world.x, world.y, 0});
  return world;
}

std::optional<std::string> Game::LabelText(const std::string& name) const {
  auto* o = engine_->FindNamed(name, true);
  if (!o) return std::nullopt;
  // The field is asked before any Text, so an input field reports its own content and not that of
  // a label beneath it. An empty string means an empty label; nullopt means no such object or no
  // text on it.
  if (auto* f = o->GetComponent<eng::InputField>()) return f->text();
  if (auto* t = o->GetComponentInChildren<eng::Text>()) return t->text;
  return std::nullopt;
}

std::vector<std::string> Game::TakeSounds() {
  auto* audio = engine_->Get<eng::AudioSystem>();
  return audio ? audio->TakePlayedNames() : std::vector<std::string>{};
}

std::vector<eng::PhoneRequest> Game::TakePhoneRequests() { return eng::Phone::Get().TakeRequests(); }

// Draws the scene afresh at the frame size without running Frame(), so taking a picture does not
// move game time on.
bool Game::Screenshot(const std::string& path, std::string* why) {
  eng::OffscreenTarget target(eng::Screen::width, eng::Screen::height);
  if (!target.ok()) {
    *why = "cannot draw offscreen: " + target.error();
    return false;
  }
  Render(target.graphics());
  return target.SavePng(path, why);
}

}  // namespace kel
