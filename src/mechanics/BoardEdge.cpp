/*
 * Plays a cushion's hit sound, its loudness worked out from the contact's relative velocity.
 */
#include "mechanics/BoardEdge.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"

namespace kel {

// A relative speed of 4 gives 0.4; from 10 upwards the volume stays at 1.
float ReboundVolume(eng::Vec2 relativeVelocity) { return std::min(relativeVelocity.Length() / 10.f, 1.f); }

void BoardEdge::Awake() {
  if (!source) source = GetComponent<eng::AudioSource>();
}

void BoardEdge::Start() { audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1; }

void BoardEdge::Rebound(eng::Vec2 relativeVelocity) {
  if (!audioEnabled || !source) return;
  source->volume = ReboundVolume(relativeVelocity);
  source->Play();
}

}  // namespace kel
