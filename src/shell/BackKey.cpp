/*
 * Turns a press of the back key into one call, close or open, chosen by whether the quit panel is
 * itself active.
 */
#include "shell/BackKey.h"

#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"

namespace kel {

void QuitDialogOnBackKey(const eng::GameObject* quitPanel, const std::function<void()>& open,
                         const std::function<void()>& close) {
  if (!quitPanel || !eng::Input::GetKeyDown(eng::KeyCode::Escape)) return;
  eng::Input::UseKey(eng::KeyCode::Escape);
  if (quitPanel->activeSelf())
    close();
  else
    open();
}

}  // namespace kel
