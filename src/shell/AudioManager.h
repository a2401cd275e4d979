#pragma once
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"

namespace kel {

// One named sound of the catalogue.
struct Sound {
  std::string name;
  eng::AudioClipRef clip;
  float volume = 1;
  bool loop = false;
  float pitch = 1;
  eng::AudioSource* source = nullptr;  // made on the manager's own object when it wakes
};

// Plays the game's named sounds. One object for the whole run: a copy brought by a later scene
// destroys itself. Sounds are on only while the stored "audio" setting is 1.
class AudioManager : public eng::Component {
 public:
  static AudioManager* instance;
  static AudioManager* getInstance() { return instance; }

  static constexpr const char* PLAY_WIN = "win";
  static constexpr const char* PLAY_CLICK = "click";
  static constexpr const char* PLAY_PLAYER_JOINED = "player_joined";
  static constexpr const char* PLAY_PLAYER_TURN = "player_turn";
  static constexpr const char* PLAY_TICK = "tick";
  static constexpr const char* PLAY_CHAT = "chat";
  static constexpr const char* PLAY_COIN_COLLECT = "coin_collect";
  static constexpr const char* PLAYER_LEFT = "player_left";
  static constexpr const char* GAME_OVER = "gameover";
  static constexpr const char* PLAY_POINT_SCORED = "point_scored";
  static constexpr const char* PLAY_FOUL = "foul";
  static constexpr const char* PLAY_STRIKER_DRAG = "striker_drag";
  static constexpr const char* PLAY_GEM_AQUIRED = "gem_aquired";

  std::vector<Sound> sounds;  // in scene order

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void PlaySound(const std::string& soundName);
  void StopSound(const std::string& soundName);

  // Through the instance; nothing happens while there is none.
  static void Play(const std::string& soundName);
  static void Stop(const std::string& soundName);

 private:
  void MakeSources();
  bool kept_ = false;
};

}  // namespace kel
