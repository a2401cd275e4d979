#pragma once
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace kel {

// One entry of a start layout. `pieceTemplate` is a piece template (see PieceTemplate.h): its own
// world position is where the piece starts and its name is the piece's network resource name.
struct CarromCoin {
  eng::Ref<eng::GameObject> pieceTemplate;
};

}  // namespace kel
