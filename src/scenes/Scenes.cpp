/*
 * Ties scene names to the functions that build them, so a scene is constructed only when its
 * registered builder is called. The menu's builder makes the run-long objects before the menu
 * itself, so they exist while its controllers are being set up.
 */
#include "scenes/Scenes.h"

#include "platform/engine/Engine.h"
#include "profile/LeaderBoardManager.h"
#include "scenes/MenuScene.h"
#include "scenes/SoundRecipes.h"
#include "scenes/board/CarromOfflineScene.h"
#include "scenes/board/StrikerDesigns.h"
#include "scenes/challenge/CarromMasterStrikeScene.h"
#include "scenes/help/CarromHelpScene.h"
#include "scenes/online/CarromOnlineScene.h"
#include "shell/AdManager.h"
#include "shell/LevelManager.h"

namespace kel {

void AddRunLongObjects(eng::Engine& engine) {
  // The striker designs are assigned after the component has been added.
  engine.CreateObject("LevelManager")->AddComponent<LevelManager>()->strikers = StrikerDesigns();
  MakeAudioManager(engine);
  engine.CreateObject("LeaderBoardManager")->AddComponent<LeaderBoardManager>();
  engine.CreateObject("AdManager")->AddComponent<AdManager>();
}

void RegisterScenes() {
  eng::SceneRegistry::Register("menu", [](eng::Engine& e) {
    AddRunLongObjects(e);
    BuildMenuScene(e);
  });
  RegisterBoardScenes();
  RegisterHelpScene();
  RegisterOnlineScene();
  eng::SceneRegistry::Register("CarromMasterStrike", BuildCarromMasterStrikeScene);
}

}  // namespace kel
