#include "mechanics/BoardEdge.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/physics/Collision2D.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"

namespace kel {

float ReboundVolume(const eng::Collision2D& contact) {
  return std::min(contact.relativeVelocity.Length() / 10.f, 1.f);
}

void BoardEdge::Awake() {
  if (!source) source = GetComponent<eng::AudioSource>();
}

void BoardEdge::Start() { audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1; }

void BoardEdge::OnCollisionEnter2D(const eng::Collision2D& contact) {
  if (!contact.rigidbody || !audioEnabled || !source) return;
  source->volume = ReboundVolume(contact);
  source->Play();
}

}  // namespace kel
