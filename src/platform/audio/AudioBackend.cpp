/*
 * Gives backends without a record one shared, empty event list.
 */
#include "platform/audio/AudioBackend.h"

namespace eng {

const std::vector<SoundEvent>& AudioBackend::Events() const {
  static const std::vector<SoundEvent> none;
  return none;
}

}  // namespace eng
