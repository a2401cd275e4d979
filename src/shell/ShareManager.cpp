#include "shell/ShareManager.h"

#include "platform/phone/PhoneServices.h"

namespace kel {

ShareManager* ShareManager::insatnce = nullptr;

void ShareManager::Awake() { insatnce = this; }

void ShareManager::OnDestroy() {
  if (insatnce == this) insatnce = nullptr;
}

void ShareManager::ShareAndroidText(const std::string& message) {
  // The share sheet opens after the frame, not in the middle of a button's handler.
  Invoke("ShareAndroidText", 0, [this, message] { eng::Phone::Get().ShareText(subject, message); });
}

}  // namespace kel
