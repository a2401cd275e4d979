#include "scenes/Scenes.h"

#include "platform/engine/Engine.h"
#include "scenes/MenuScene.h"
#include "scenes/SoundRecipes.h"
#include "shell/LevelManager.h"

namespace kel {

void AddRunLongObjects(eng::Engine& engine) {
  engine.CreateObject("LevelManager")->AddComponent<LevelManager>();
  MakeAudioManager(engine);
}

void RegisterScenes() {
  eng::SceneRegistry::Register("menu", [](eng::Engine& e) {
    AddRunLongObjects(e);
    BuildMenuScene(e);
  });
}

}  // namespace kel
