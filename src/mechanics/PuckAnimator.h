#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields (all optional: each is taken from the piece's own object when left unset):
// pieceCollider (its BoardBody on the board; the queen's display copy has none), source (its
// eng::AudioSource holding the "piece_click" board clip), sprite (its eng::SpriteRenderer). Goes on
// every piece template and on the queen's display copy.

namespace eng {
class AudioSource;
class SpriteRenderer;
}  // namespace eng

namespace kel {

class BoardBody;

// A piece's own moves, each a 1 s glide that goes from where the piece is towards its target by
// min(1, elapsed / 1 s) of the way: back to the board (a returned or penalty piece: a glide of its
// board body, in the fixed step), and, once off the board, each frame to a score badge (a credited
// piece, which then leaves) and the queen's display copy to a queen badge. Also sounds the piece's
// rebounds off other bodies.
class PuckAnimator : public eng::Component {
 public:
  static constexpr float animationDuration = 1;

  eng::Vec3 end;       // target of the return and score moves
  eng::Vec3 queenend;  // target of the queen's move

  bool animateStriker = false;  // returning to the board
  float animateStrikerTime = 0;
  bool animatePuck = false;  // flying to the score badge
  float animatePuckTime = 0;
  bool animateQueenPuck = false;  // the queen's display copy flying to its badge
  float animateQueenPuckTime = 0;

  bool audioEnabled = true;  // the stored "audio" setting as it was when the piece was made
  BoardBody* pieceCollider = nullptr;
  eng::AudioSource* source = nullptr;
  eng::SpriteRenderer* sprite = nullptr;

  void Awake() override;
  void Update() override;
  // The piece met another body on the board.
  void Rebound(eng::Vec2 relativeVelocity);

  // Slides the piece back onto the board at `target`. It touches nothing on the way and turns solid
  // when it arrives, so it cannot knock pieces about while it glides over them.
  void AnimatePuck(eng::Vec3 target);
  // Flies a credited piece to its badge at `end` (world); the piece is removed once it is there.
  void AnimatePuckToScore(eng::Vec3 end);
  // Flies the queen's display copy to a queen badge at `end` (world).
  void AnimateQueen(eng::Vec3 end);

  // The networked match's piece calls, each from the piece's owner (the player on turn):
  // "AnimatePuck"(the board centre) for a returned piece, "SyncPuck"(position, rotation) with
  // the shooting board's final place of the piece.
  void SyncPuck(eng::Vec3 position, float degrees);

 private:
  void RegisterCalls();
  void Glide(float& elapsed, eng::Vec3 target);
};

}  // namespace kel
