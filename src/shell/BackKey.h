#pragma once
#include <functional>

namespace eng {
class GameObject;
}

namespace kel {

// The back key (Escape) in a board scene: opens the scene's quit dialog, and closes it when it is
// open. The key is taken, so nothing else in the frame answers it as well. Call once a frame.
void QuitDialogOnBackKey(const eng::GameObject* quitPanel, const std::function<void()>& open,
                         const std::function<void()>& close);

}  // namespace kel
