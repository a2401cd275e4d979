/*
 * Ties the phone's keep-awake switch to this component being enabled or disabled.
 */
#include "shell/ScreenManager.h"

#include "platform/phone/PhoneServices.h"

namespace kel {

void ScreenManager::OnEnable() { eng::Phone::Get().KeepScreenAwake(true); }

void ScreenManager::OnDisable() { eng::Phone::Get().KeepScreenAwake(false); }

}  // namespace kel
