#include "modes/HelpStrikerMover.h"

#include "modes/HelpManager.h"

namespace kel {

void HelpStrikerMover::Start() {
  StrikerMover::Start();
  if (!helpManager) helpManager.reset(HelpManager::instance);
}

// Called in every drag frame, whether the finger moved or not.
void HelpStrikerMover::StrikerMoved(eng::Vec3 /*position*/) {
  if (helpManager) helpManager->HideDragHelp();
}

void HelpStrikerMover::DragEnded() {
  if (helpManager) helpManager->ShowDragHelp();
}

}  // namespace kel
