#pragma once

// Every number that sets the board's size and feel, in one table. World units: the board centre is
// the origin, 1 unit is about 14.5 cm of a tournament board. Ranges are what still plays well.
namespace kel::board {

// --- Geometry -------------------------------------------------------------------------------------
inline constexpr float kHalfWidth = 2.55f;          // playing surface half-width (fixed: 74 cm square)
inline constexpr float kFrameWidth = 0.19f;         // visible walnut frame [0.1, 0.2]: must fit 2.7 in view
inline constexpr float kCushionDepth = 3.0f;        // cushion bodies behind the frame [1, 5]: never tunnelled
inline constexpr float kPocketRadius = 0.153f;      // the hole, touching both cushions
inline constexpr float kPocketCentre = 2.397f;      // |x| = |y| of each pocket centre
inline constexpr float kPieceRadius = 0.110f;       // a piece at its resting scale
inline constexpr float kPieceScale = 0.45f;         // the game's resting scale of a piece
inline constexpr float kStrikerRadius = 0.142f;     // the striker at its resting scale
inline constexpr float kStrikerScale = 0.4f;        // the game's resting scale of a striker
inline constexpr float kBaselineY = 1.741f;         // |y| of each baseline's centre
inline constexpr float kBaselineEndX = 1.51f;       // |x| of the end circles' centres: the striker's range
inline constexpr float kLayoutClearance = 0.0015f;  // gap between neighbours of the start layout [0, 0.005]
// Pocket sensor: an object drops when its centre comes this close to the hole's centre
// (sensor radius + the object's radius), so a piece drops once its centre is over the hole.
inline constexpr float kPocketSensorRadius = kPocketRadius - kPieceRadius;  // 0.043
inline constexpr float kRestDistance = 3.45f;  // |y| of the rest points, below/above the frame

// --- Feel -----------------------------------------------------------------------------------------
// Shot: velocity per world unit of pull (the pull is clamped at 1.5), so full power is 1.5 * this.
inline constexpr float kShootingPower = 16.f;  // [10, 30]; 100 u/s is Box2D's hard cap per step
// Rolling resistance of the powdered board: a constant slowing, in units/s^2. Gives the striker its
// long straight run and brings everything to an exact stop instead of an endless creep.
inline constexpr float kBoardFriction = 5.2f;  // [3, 10]
// Viscous drag on top (Box2D linear damping, 1/s): takes the edge off very fast pieces.
inline constexpr float kLinearDamping = 0.12f;  // [0, 1]
inline constexpr float kAngularDamping = 2.f;   // [0.5, 5]; pieces stop spinning with the board's grip
// Box2D gives a contact the larger of its two restitutions, so the cushion's value only counts
// where it is above the pieces'.
inline constexpr float kPieceRestitution = 0.86f;    // [0.7, 0.95] piece on piece, and on the frame
inline constexpr float kCushionRestitution = 0.86f;  // [0.6, 0.95] rebound off the frame
inline constexpr float kSurfaceFriction = 0.08f;     // [0, 0.3] Coulomb friction in contacts (powder)
inline constexpr float kPieceMass = 1.f;             // a piece: 5.5 g
inline constexpr float kStrikerMass = 2.7f;          // a striker: 15 g, [2, 3.5]
// Below this speed (units/s) the friction clamp stops a body dead; keeps rests exact and quick.
inline constexpr float kStopSpeed = 0.02f;  // [0, 0.1]
// A striker slower than this squared speed (units^2/s^2) is stopped dead in the step, on every
// device's copy of it alike.
inline constexpr float kStrikerRestSqrSpeed = 0.0085f;  // [0.001, 0.02]

}  // namespace kel::board
