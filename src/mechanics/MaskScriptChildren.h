#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace kel {

class OfflineStriker;
namespace sim {
class BoardSim;
}

// On each aiming dot: asks the board whether the dot lies over an obstacle (a piece on the board,
// or a cushion) and tells the dot set's own striker, which walks its dots every frame, so the line
// can end there.
class MaskScriptChildren : public eng::Component {
 public:
  float radius = 0.035f;  // at scale 1

  // Where the dot stands now; a hidden line lies over nothing.
  void Test(const sim::BoardSim& board, bool shown);
  // The striker hears of a dot that has just left an obstacle, and of one that lies over one.
  void ReportLeft(OfflineStriker& owner) const;
  void ReportOver(OfflineStriker& owner) const;
  bool over() const { return over_; }

 private:
  bool over_ = false;
  bool left_ = false;
};

}  // namespace kel
