/*
 * Assembles the online match scene and registers the objects that the network can create by name:
 * striker, pieces and aiming dots. The builder makes the table, HUD, banners and gem effect first,
 * then creates the CarromGameManager and hands it references to them, and adds the matchmaking and
 * end panels last. Pieces are not placed on the board here; the manager receives a list of
 * inactive markers with a resource name and a position. The full and the quick scene share this
 * path and differ in their layout alone.
 */
#include "scenes/online/CarromOnlineScene.h"

#include <string>
#include <utility>
#include <vector>

#include "match/CarromCoin.h"
#include "match/CarromGameManager.h"
#include "match/PieceTemplate.h"
#include "mechanics/BoardBody.h"
#include "mechanics/PeerValues.h"
#include "mechanics/PuckMovement.h"
#include "mechanics/StrikerAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/TrajectoryScript.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkPrefabs.h"
#include "platform/net/NetworkView.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "scenes/Scenes.h"
#include "scenes/board/BoardArt.h"
#include "scenes/board/BoardObjects.h"
#include "scenes/board/MatchHud.h"
#include "scenes/board/MatchTable.h"
#include "scenes/online/ChatPanel.h"
#include "scenes/online/MatchEndPanels.h"
#include "scenes/online/MatchmakingPanels.h"
#include "shell/GameOverAnimator.h"
#include "shell/ShareManager.h"
#include "sim/BoardLayout.h"
#include "sim/BoardTunables.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using eng::Vec3;
using namespace kel::board;

// Ends in a dot because Field appends the field name directly.
const char* kController = "CarromGameManager.";

// Gives an object the name by which it is known as a manager field. An object "gem" with no second
// argument gets "CarromGameManager.gem"; with a second argument that name is used instead, and is
// also added without the prefix.
eng::GameObject* Field(eng::GameObject* o, const std::string& as = {}) {
  o->aliases.push_back(kController + (as.empty() ? o->name : as));
  if (!as.empty()) o->aliases.push_back(as);
  return o;
}

// These names are also the network resource names, so registration and the start layout must both
// go through here. A suit other than 0 or 1 becomes "Red".
const char* SuitName(int suit) { return suit == 0 ? "Black" : suit == 1 ? "White" : "Red"; }

// ---- The network resources ----

eng::GameObject* MakeNetworkedStriker(eng::Engine& e, Vec3 at, float rotation) {
  // The rest points lie beyond the baselines: the striker's side follows from where it is made.
  const bool bottom = at.y < 0;
  // The sign of the starting y picks the baseline: y = -3 gives -kBaselineY, and exactly 0 counts
  // as the top side.
  auto* o = board_objects::MakeStriker(e, "Ball", at, bottom ? -kBaselineY : kBaselineY);
  o->transform.localRotation = rotation;
  o->AddComponent<eng::net::NetworkView>();
  board_objects::TuneAim(*o->AddComponent<trajectoryScript>(), nullptr);
  // The striker on the lower side is the master player's.
  o->AddComponent<StrikerAnimator>()->isMasterPlayer = bottom;
  if (auto* body = o->GetComponent<BoardBody>()) body->SetInPlay(true);
  return o;
}

// Turns an ordinary board piece into one the network can track by adding a view and PuckMovement.
eng::GameObject* MakeNetworkedPiece(eng::Engine& e, int suit, Vec3 at) {
  auto* o = board_objects::MakePiece(e, SuitName(suit), suit, at);
  o->AddComponent<eng::net::NetworkView>();
  o->AddComponent<PuckMovement>();
  return o;
}

// A player's aim as his opponent sees it. Only the aiming device works out where its dots lie (and
// which of them an obstacle hides); its dot set streams that to its copy on the other device,
// which the remote call "EnableOrDisableDots" shows and hides. A tick that is short or not finite
// is dropped whole.
class DotSetStream : public eng::Component, public eng::net::StreamObserver {
 public:
  // The view must already be on the object when this runs, otherwise the dots are never streamed.
  // The factory for "Trajectory Dots" therefore adds the view first.
  void Awake() override {
    if (auto* v = GetComponent<eng::net::NetworkView>()) v->Observe(this);
  }
  void OnSerializeView(eng::net::NetStream& stream, const eng::net::MessageInfo&) override {
    eng::GameObject* set = gameObject();
    const int n = set->childCount();
    // The writer sends position, then visibility, for each dot in child order, and the reader
    // takes them in the same order. No count is sent, so both devices must have equally many dots:
    // the factory makes 20, which is 40 values a tick.
    if (stream.isWriting()) {
      for (int i = 0; i < n; ++i) {
        const eng::GameObject* dot = set->GetChild(i);
        const auto* sprite = dot->GetComponent<eng::SpriteRenderer>();
        stream.SendNext(dot->transform.position());
        // A dot without a sprite renderer is sent as shown, which keeps the number of values
        // fixed.
        stream.SendNext(!sprite || sprite->enabled());
      }
      return;
    }
    // The whole tick is collected here before a dot is touched. If value 30 of 40 fails, the copy
    // keeps its previous positions instead of a mix of old and new.
    std::vector<std::pair<eng::Vec3, bool>> ticks(static_cast<size_t>(n));
    for (auto& [at, shown] : ticks)
      if (!stream.ReceiveNext(at) || !stream.ReceiveNext(shown) || !peer::Finite(at)) return;
    for (int i = 0; i < n; ++i) {
      eng::GameObject* dot = set->GetChild(i);
      dot->transform.SetPosition(ticks[static_cast<size_t>(i)].first);
      if (auto* sprite = dot->GetComponent<eng::SpriteRenderer>()) sprite->SetEnabled(ticks[static_cast<size_t>(i)].second);
    }
  }
};

// The flag is static, so building the scene again, or building the quick one after the full one,
// does not register the names twice.
void RegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  // The name is what a device asks for when it creates the object, and the function then builds it
  // from position and rotation.
  eng::net::NetworkPrefabs::Register("Ball", [](eng::Engine& e, Vec3 at, float rot) { return MakeNetworkedStriker(e, at, rot); });
  for (int suit : {0, 1, 2})
    eng::net::NetworkPrefabs::Register(SuitName(suit), [suit](eng::Engine& e, Vec3 at, float) {
      // The suit is captured by value, one per registered name. Pieces and dots ignore the
      // rotation they are given.
      return MakeNetworkedPiece(e, suit, at);
    });
  eng::net::NetworkPrefabs::Register("Trajectory Dots", [](eng::Engine& e, Vec3 at, float) {
    auto* o = board_objects::MakeDotSet(e, "Trajectory Dots", 20);
    // Moves the set as a whole; the streamed dot positions are world positions and are applied to
    // the dots themselves.
    o->transform.localPosition = at;
    o->AddComponent<eng::net::NetworkView>();
    o->AddComponent<DotSetStream>();
    return o;
  });
}

// ---- Scene objects ----

// An inactive template whose copies are the flying display of a credited piece or the queen.
eng::GameObject* DisplayTemplate(eng::Engine& e, const std::string& name, int suit) {
  // The template itself has no picture. Its `make` function builds a fresh display object on each
  // call, with name and suit copied in because it runs long after this function has returned.
  auto* o = e.CreateObject(name);
  o->AddComponent<PieceTemplate>()->make = [name, suit](eng::Engine& en) {
    return board_objects::MakePieceDisplay(en, name + " (display)", suit);
  };
  o->SetActive(false);
  return o;
}

// Places by the middle: with the pivot at one half, `centre` is the centre of the rectangle,
// measured from the parent's corner at {0, 0}.
eng::GameObject* At(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 centre, Vec2 size) {
  auto* o = e.CreateObject(name, parent);
  auto* rt = o->AddComponent<eng::RectTransform>();
  rt->Place({0, 0}, centre, size);
  rt->pivot = {0.5f, 0.5f};
  return o;
}

// Adds the text to the object it is given and creates no child, so the caller decides on the
// rectangle first.
eng::Text* Label(eng::GameObject* o, const std::string& text, float size, bool bold, Color c) {
  auto* t = o->AddComponent<eng::Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->color = c;
  t->alignment = eng::TextAlign::Center;
  return t;
}

// A banner across the board: `label` is its text; shown by the trigger or while the bool is set.
eng::GameObject* Banner(eng::Engine& e, eng::GameObject* canvas, const std::string& animName,
                        const std::string& labelName, Vec2 centre, Color fill, float hold) {
  auto* o = Field(At(e, animName, canvas, centre, {900, 130}));
  o->AddComponent<eng::CanvasGroup>();
  auto* img = o->AddComponent<eng::Image>();
  img->color = fill;
  img->cornerRadius = 50;
  img->raycastTarget = false;
  auto* label = Field(e.CreateObject(labelName, o));
  // Fills the banner but keeps 24 units free at the left and right, clear of the rounded ends.
  label->AddComponent<eng::RectTransform>()->Stretch(24, 0, 24, 0);
  Label(label, "", 42, true, Color::White());
  auto* anim = o->AddComponent<eng::Animator>();
  // The timed notice and the pair of states below all go by "show": the notice stays for `hold`
  // and leaves by itself, while the pair follows a bool and stays until it is cleared.
  anim->AddState(match_hud::Notice("show", hold));
  eng::AnimState on;
  on.name = "showOn";
  on.boolName = "show";
  on.boolValue = true;
  // The banner rests inactive, so the state that fades it in must also activate it.
  on.activateOnStart = true;
  on.tweens.push_back({eng::TweenKind::FadeIn, 0.25f});
  anim->AddState(on);
  eng::AnimState off;
  off.name = "showOff";
  off.boolName = "show";
  off.boolValue = false;
  // Deactivation waits for the end of the fade; done earlier, it would cut the fade off.
  off.deactivateOnEnd = true;
  off.tweens.push_back({eng::TweenKind::FadeOut, 0.25f});
  anim->AddState(off);
  o->SetActive(false);
  return o;
}

}  // namespace

// Resources are registered before anything else so that the names exist by the time the match asks
// for a striker or piece. After that the order follows the references: table and HUD, then the
// manager, then the panels that take the manager as an argument.
void BuildCarromOnlineScene(eng::Engine& e, const std::vector<PieceSpot>& layout) {
  RegisterResources();
  AddRunLongObjects(e);
  const match_table::Table table = match_table::MakeTable(e, "CarromGameManager");
  const board_objects::Slider& down = table.down;
  const board_objects::Slider& up = table.up;
  // Each device shows its own slider only.
  down.pad->SetActive(false);
  up.pad->SetActive(false);

  auto hud = match_hud::MakeHud(e);
  e.CreateObject("ShareManager")->AddComponent<ShareManager>();
  auto* deal = Banner(e, hud.canvas, "dealAnimator", "dealMessage", {540, 760}, Color::Hex(0x1b2a4a, 0.92f), 1.5f);
  auto* colourNote =
      Banner(e, hud.canvas, "playerPuckAnimator", "playerPuckMessage", {540, 1160}, Color::Hex(0x2fb36d, 0.92f), 1.8f);

  // The gem that covering the queen earns, and its burst.
  auto* gemLeft = Field(At(e, "gemLeft", hud.canvas, {560, 1824}, {70, 70}));
  // The two gem spots lie at opposite ends of the canvas, y 1824 and y 96, one for each player's
  // side.
  auto* gemRight = Field(At(e, "gemRight", hud.canvas, {520, 96}, {70, 70}));
  auto* gem = Field(e.CreateObject("gem"));
  gem->transform.SetScale(0.5f);
  auto* gemSprite = gem->AddComponent<eng::SpriteRenderer>();
  // The gem reuses the queen's picture, tinted violet and shown at half scale.
  gemSprite->sprite = board_art::Piece(board_art::PieceKind::Queen);
  gemSprite->color = Color::Hex(0x9b59ff);
  gem->SetActive(false);
  auto* gemBurst = Field(e.CreateObject("gemParticleObject"));
  auto* burst = gemBurst->AddComponent<eng::ParticleSystem>();
  burst->startColor = Color::Hex(0xb98cff);
  burst->gravityModifier = 0.5f;
  gemBurst->SetActive(false);
  auto* gemAnim = Field(e.CreateObject("gemAnimator"));
  gemAnim->AddComponent<eng::Animator>();


  auto* gmObject = e.CreateObject("CarromGameManager");
  auto* view = gmObject->AddComponent<eng::net::NetworkView>();
  // Each device builds this object with its scene instead of receiving it over the network, so the
  // view gets a constant id that is the same on both; calls to the manager find their counterpart
  // by it.
  view->viewId = CarromGameManager::kViewId;
  auto* gm = gmObject->AddComponent<CarromGameManager>();
  match_table::BindCommonFields(*gm, table, hud);
  // The banner's text sits on its child object and the animator on the banner itself, hence the
  // two kinds of lookup here and for the piece colour banner.
  gm->dealMessage.reset(match_table::Part<eng::Text>(deal));
  gm->dealAnimator.reset(deal->GetComponent<eng::Animator>());
  gm->playerPuckMessage.reset(match_table::Part<eng::Text>(colourNote));
  gm->playerPuckAnimator.reset(colourNote->GetComponent<eng::Animator>());
  gm->gemLeft.reset(gemLeft);
  gm->gemRight.reset(gemRight);
  gm->gem.reset(gem);
  gm->gemParticleObject.reset(gemBurst);
  gm->gemAnimator.reset(gemAnim->GetComponent<eng::Animator>());
  gm->movementPadTop.reset(up.pad);
  // Found by name, so the objects must exist before this point.
  gm->backgroundPattern.reset(e.FindAny("background"));
  gm->boardShadow.reset(e.FindAny("boardShadow"));
  AddChatPanel(e, hud, *gm);
  gm->playerImageView.reset(match_table::Part<eng::Image>(hud.canvas->FindChild("playerAvatar")));
  gm->opponentImageView.reset(match_table::Part<eng::Image>(hud.canvas->FindChild("opponentAvatar")));
  gm->avatars = Avatars();
  gm->gameOverParticle.reset(hud.gameOverPartilce);
  match_table::SetUpCards(hud);

  // The display copies of credited pieces, and the start layout: each entry's name is its resource.
  gm->whitePuck.reset(DisplayTemplate(e, "whitePuck", 1));
  gm->blackPuck.reset(DisplayTemplate(e, "blackPuck", 0));
  gm->redPuck.reset(DisplayTemplate(e, "redPuck", 2));
  // A marker carries a name and a position, with no sprite or body. For suit 1 at {2, 3} it is an
  // inactive object "White" at {2, 3, 0}.
  for (const auto& spot : layout) {
    auto* tmpl = e.CreateObject(SuitName(spot.suit));
    tmpl->transform.localPosition = {spot.at.x, spot.at.y, 0};
    tmpl->SetActive(false);
    gm->puckPositions.push_back(CarromCoin{eng::Ref<eng::GameObject>(tmpl)});
  }

  AddMatchmaking(e, hud.canvas);
  // Comes last because it takes both the HUD and the finished manager.
  AddMatchEndPanels(e, hud, *gm);
}

// Stores the builders under their scene names without building anything; the layout is worked out
// anew each time a scene is built.
void RegisterOnlineScene() {
  eng::SceneRegistry::Register("CarromOnline", [](eng::Engine& e) { BuildCarromOnlineScene(e, TournamentLayout()); });
  // The short board of two pieces each and the queen: the whole-match tests and the screenshots.
  eng::SceneRegistry::Register("CarromOnlineQuick", [](eng::Engine& e) { BuildCarromOnlineScene(e, QuickLayout()); });
}

}  // namespace kel
