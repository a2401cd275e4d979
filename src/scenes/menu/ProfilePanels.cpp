/*
 * Builds the profile strip at the top of the menu and the modal where the player edits name and
 * picture. Both work on the scene's one FacebookLogin: the builders store the widgets in its
 * fields, and button presses call back into it. The level and XP labels go to the
 * LeaderBoardManager instead, if the scene has one. Most parts also get an alias under their
 * controller's name, and both panels start hidden.
 */
#include "scenes/menu/ProfilePanels.h"

#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/PlayerName.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

namespace {

// The run-long objects come first, so the scene's own copy is the last one made.
eng::TextureRef LevelBadge() {
  // Painted on the first call and then shared. The gradient's centre at (40, 36) lies up and left
  // of the disc's centre at (48, 48), which puts the light spot off-centre.
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("level_badge", 96, 96);
    eng::TexturePainter p(*tex);
    p.FillCircle({48, 48}, 46, eng::Paint::Radial({40, 36}, 56, Color::Hex(0x6fd3ff), Color::Hex(0x1f6fb3)));
    p.Ring({48, 48}, 46, 5, Color::Hex(0xf5c542));
    return tex;
  }();
  return t;
}

void BuildStrip(eng::Engine& e, eng::GameObject* canvas, FacebookLogin* fb) {
  auto* strip =
      Panel(e, "profilePanel", canvas, {0.5f, 0}, {0, 24}, {1040, 230}, Color(0.12f, 0.17f, 0.26f, 0.94f))
          ->gameObject();
  Alias(strip, "FacebookLogin", "profilePanel");
  fb->profilePanel = strip;

  // The gold disc is 180 wide and the picture on it 164, so 8 units of gold show around the
  // picture.
  auto* frame = Ui(e, "uPicFrame", strip, {0, 0.5f}, {30, 0}, {180, 180});
  frame->AddComponent<eng::Image>()->sprite = [] {
    auto tex = std::make_shared<eng::Texture>("avatar_frame", 128, 128);
    eng::TexturePainter(*tex).FillCircle({64, 64}, 63, Color::Hex(0xf5c542));
    return tex;
  }();
  auto* pic = Ui(e, "uPic", frame, {0.5f, 0.5f}, {0, 0}, {164, 164})->AddComponent<eng::Image>();
  // Stands in until the controller puts another picture in through uPic.
  pic->sprite = DefaultAvatar();
  pic->raycastTarget = false;
  Alias(pic->gameObject(), "FacebookLogin", "uPic");
  fb->uPic = pic;

  // Names come from the player or the social network: plain text.
  fb->playerName = Label(e, "playerName", strip, {0, 0}, {240, 30}, {470, 70}, "", 44, true, Color::White());
  fb->playerName->alignment = eng::TextAlign::Left;
  fb->playerName->richText = false;
  Alias(fb->playerName->gameObject(), "FacebookLogin", "playerName");

  Ui(e, "coinIcon", strip, {0, 0}, {240, 120}, {56, 56})->AddComponent<eng::Image>()->sprite = CoinIcon();
  fb->playerCoins = Label(e, "playerCoins", strip, {0, 0}, {310, 112}, {200, 70}, "", 40, true, kGold);
  fb->playerCoins->alignment = eng::TextAlign::Left;
  Alias(fb->playerCoins->gameObject(), "FacebookLogin", "playerCoins");
  Ui(e, "gemIcon", strip, {0, 0}, {520, 120}, {56, 56})->AddComponent<eng::Image>()->sprite = GemIcon();
  fb->playerGems = Label(e, "playerGems", strip, {0, 0}, {590, 112}, {150, 70}, "", 40, true, kViolet);
  fb->playerGems->alignment = eng::TextAlign::Left;
  Alias(fb->playerGems->gameObject(), "FacebookLogin", "playerGems");

  auto* badge = Ui(e, "levelBadge", strip, {1, 0}, {-150, 26}, {110, 110});
  badge->AddComponent<eng::Image>()->sprite = LevelBadge();
  // The level reads "1" until the leaderboard manager sets it, while the XP label starts empty.
  auto* levelText =
      Label(e, "levelText", badge, {0.5f, 0.5f}, {0, 0}, {110, 110}, "1", 48, true, Color::White());
  auto* xpText = Label(e, "xpText", strip, {1, 0}, {-30, 150}, {300, 56}, "", 34, false, kInk);
  xpText->alignment = eng::TextAlign::Right;
  Alias(levelText->gameObject(), "LeaderBoardManager", "levelText");
  Alias(xpText->gameObject(), "LeaderBoardManager", "xpText");
  // The lookup happens once, here, so the manager must exist before the strip is built to receive
  // the labels. Without one they keep their starting text.
  if (auto* lb = SceneLeaderBoardManager(e)) {
    lb->levelText = levelText;
    lb->xpText = xpText;
  }

  auto* edit = MakeButton(e, "showEditProfilePanel", strip, {1, 0}, {-30, 30}, {120, 120}, "Edit",
                          Color::Hex(0x3a5fb0), [fb] { fb->showEditProfilePanel(); });
  // The caption is the Text child MakeButton puts under the button; it is made smaller to suit a
  // button just 120 wide.
  edit->gameObject()->GetComponentInChildren<eng::Text>()->fontSize = 32;
  Alias(edit->gameObject(), "FacebookLogin", "showEditProfilePanel");
  strip->SetActive(false);
}

// The card's widgets write nothing back by themselves: the controller reads the name through
// playerNameInput and learns of a picture through OnAvatarClicked.
void BuildEditor(eng::Engine& e, eng::GameObject* canvas, FacebookLogin* fb) {
  auto* modal = Modal(e, "editProfilePanel", canvas);
  Alias(modal, "FacebookLogin", "editProfilePanel");
  fb->editProfilePanel = modal;
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {980, 1240}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 60}, {900, 100}, "Your profile", 68, true, kGold);

  Label(e, "nameLabel", card, {0, 0}, {60, 170}, {400, 60}, "Name", 38, false, kInk)->alignment =
      eng::TextAlign::Left;
  auto* fieldBox =
      Panel(e, "playerNameInput", card, {0.5f, 0}, {0, 240}, {860, 130}, Color::Hex(0xf3e9d2), 24);
  auto* field = fieldBox->gameObject()->AddComponent<eng::InputField>();
  // The limit is the shared player-name constant, so the field can't take a longer name than the
  // one that constant allows.
  field->characterLimit = kel::kPlayerNameLimit;
  auto* typed = Label(e, "text", fieldBox->gameObject(), {0.5f, 0.5f}, {0, 0}, {800, 110}, "", 46, false,
                      Color::Hex(0x1b1b1b));
  typed->alignment = eng::TextAlign::Left;
  // Markup in a typed name stays visible as plain characters, as it does in the strip.
  typed->richText = false;
  auto* hint = Label(e, "placeholder", fieldBox->gameObject(), {0.5f, 0.5f}, {0, 0}, {800, 110}, "Your name",
                     46, false, Color(0.1f, 0.1f, 0.1f, 0.4f));
  hint->alignment = eng::TextAlign::Left;
  field->textComponent = typed;
  field->placeholder = hint;
  Alias(fieldBox->gameObject(), "FacebookLogin", "playerNameInput");
  fb->playerNameInput = field;

  Label(e, "avatarLabel", card, {0, 0}, {60, 410}, {400, 60}, "Picture", 38, false, kInk)->alignment =
      eng::TextAlign::Left;
  // Held by reference, so the number of buttons follows the avatar list without a count of its own
  // here.
  const auto& pictures = Avatars();
  for (size_t i = 0; i < pictures.size(); ++i) {
    // The grid has four columns, 220 apart, and rows 230 apart. Picture 5 falls in column 1, row
    // 1, at x 280 and y 720. The fourth column ends at 920, which leaves 60 on either side of the
    // 980 card. Two rows end at 920; a third would run down to 1150, into the space of the Save
    // button.
    const int col = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
    const std::string name = "OnAvatarClicked:" + std::to_string(i);
    auto* button = Panel(e, name, card, {0, 0}, {60.f + col * 220, 490.f + row * 230}, {200, 200},
                         fb->avatarUnSelectedColor, 100)
                       ->gameObject();
    auto* b = button->AddComponent<eng::Button>();
    // The controller is given the button object itself, not an index. The callback copies both
    // pointers, since the loop's variables don't last.
    b->onClick.AddListener([fb, button] { fb->OnAvatarClicked(button); });
    Alias(button, "FacebookLogin", name);
    // The picture is the button's first child's first child: the slot a downloaded picture fills.
    auto* slot = Ui(e, "frame", button, {0.5f, 0.5f}, {0, 0}, {176, 176});
    // The mask goes on the inner slot, not on the button. The slot is 176 wide in a 200 button, so
    // 12 units of the button's colour stay visible around the picture; that colour starts as
    // avatarUnSelectedColor.
    slot->AddComponent<eng::Mask>();
    auto* img = Ui(e, "picture", slot, {0.5f, 0.5f}, {0, 0}, {176, 176})->AddComponent<eng::Image>();
    img->sprite = pictures[i];
    img->raycastTarget = false;
    // Added in picture order, so with a list that starts empty, entry i is the button for picture
    // i. A second call would append another set.
    fb->avatars.push_back(button);
  }

  auto* save = MakeButton(e, "savePlayerName", card, {0.5f, 1}, {0, -70}, {560, 140}, "Save", kAccent,
                          [fb] { fb->savePlayerName(); });
  Alias(save->gameObject(), "FacebookLogin", "savePlayerName");
  auto* close = MakeButton(e, "closeEditProfilePanel", card, {1, 0}, {-30, 30}, {120, 120}, "X",
                           Color::Hex(0x8a3b32), [fb] { fb->closeEditProfilePanel(); });
  Alias(close->gameObject(), "FacebookLogin", "closeEditProfilePanel");
  modal->SetActive(false);
}

}  // namespace

LeaderBoardManager* SceneLeaderBoardManager(eng::Engine& e) {
  // With several managers the last one in the search result is used. Null means there is none, and
  // callers must check for it, as BuildStrip does.
  auto all = e.FindObjectsOfType<LeaderBoardManager>(true);
  return all.empty() ? nullptr : all.back();
}

void BuildProfilePanels(eng::Engine& e, eng::GameObject* canvas) {
  // Fetched once and passed to both builders, so the strip's Edit button and the editor it opens
  // belong to the same controller. The editor is built second and so lies above the strip.
  FacebookLogin* fb = SceneFacebookLogin(e, canvas);
  BuildStrip(e, canvas, fb);
  BuildEditor(e, canvas, fb);
}

}  // namespace kel
