// The match's chat: preset and typed lines, shown in a bubble beside the player who sent them.
#include <string>

#include "match/CarromGameManager.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/LevelManager.h"

namespace kel {

namespace {

constexpr const char* kChatCall = "ShowMessage";

// The length of the UTF-8 sequence that starts with `lead`; 0 for a byte no character starts with.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

}  // namespace

// One line of at most kChatLength characters: line breaks and other control characters become
// spaces, broken UTF-8 is left out, and a character is never cut in half.
std::string CarromGameManager::ChatLine(const std::string& text) {
  std::string line;
  size_t chars = 0;
  for (size_t i = 0; i < text.size() && chars < kChatLength;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = SequenceLength(lead);
    bool whole = n > 0 && i + n <= text.size();
    for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    if (!whole) {
      ++i;
      continue;
    }
    if (n == 1 && (lead < 0x20 || lead == 0x7f))
      line += ' ';
    else
      line.append(text, i, n);
    i += n;
    ++chars;
  }
  return line;
}

void CarromGameManager::RegisterChatCalls() {
  if (eng::net::NetworkView* v = view())
    v->RegisterRpc<std::string, int>(kChatCall, [this](const eng::net::MessageInfo& m, const std::string& text, int actor) {
      OnChatMessage(m, text, actor);
    });
}

void CarromGameManager::OpenChatWindow() {
  // A random match offers only the presets, unless typing is allowed: by the menu's custom-message
  // toggle once the player has touched it, by the scene's setting until then.
  const LevelManager* level = LevelManager::instance;
  const bool random = !level || level->gameMode == MULTIPLAYER;
  const bool allowed = eng::Prefs::GetInt(keys::ENABLED_CUSTOM_MESSAGE, 0) != 0
                           ? eng::Prefs::GetInt(keys::SHOW_CUSTOM_MESSAGE, 0) == 1
                           : showCustomMessages;
  const bool typed = !random || allowed;
  if (messageBox) messageBox->gameObject()->SetActive(typed);
  if (sendMessageButton) sendMessageButton->SetActive(typed);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (chatMessagePanel) chatMessagePanel->SetActive(true);
}

void CarromGameManager::CloseChatWindow() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (chatMessagePanel) chatMessagePanel->SetActive(false);
}

bool CarromGameManager::IsChatPannelOpen() const { return chatMessagePanel && chatMessagePanel->activeSelf(); }

void CarromGameManager::sendChatMessage(const eng::GameObject* button) {
  const eng::Text* label = button ? button->GetComponentInChildren<eng::Text>() : nullptr;
  if (!label) return;
  if (chatMessagePanel) chatMessagePanel->SetActive(false);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const eng::net::RoomClient* c = client();
  if (eng::net::NetworkView* v = view()) v->Rpc(kChatCall, eng::net::RpcTarget::All, ChatLine(label->text), c ? c->LocalActor() : 0);
}

void CarromGameManager::sendChatMessage() {
  if (!messageBox) return;
  const std::string line = ChatLine(messageBox->text());
  if (line.find_first_not_of(' ') == std::string::npos) return;  // nothing typed: the panel stays
  if (chatMessagePanel) chatMessagePanel->SetActive(false);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const eng::net::RoomClient* c = client();
  if (eng::net::NetworkView* v = view()) v->Rpc(kChatCall, eng::net::RpcTarget::All, line, c ? c->LocalActor() : 0);
  messageBox->SetText("");
}

// The side follows the device the room service says sent the line, not the number inside it.
void CarromGameManager::OnChatMessage(const eng::net::MessageInfo& from, const std::string& text, int /*actor*/) {
  const eng::net::RoomClient* c = client();
  if (!c || !KnownActor(from.sender)) {
    eng::Log::Warn("CarromGameManager: \"", kChatCall, "\" from actor ", from.sender, ", not in the room: dropped");
    return;
  }
  AudioManager::Play(AudioManager::PLAY_CHAT);
  const bool own = from.sender == c->LocalActor();
  eng::Text* bubble = own ? leftChatText.get() : rightChatText.get();
  eng::Animator* anim = own ? chatAnimatorLeft.get() : chatAnimatorRight.get();
  if (bubble) {
    bubble->richText = false;  // a player's words, never markup
    bubble->text = ChatLine(text);
  }
  if (anim) anim->SetTrigger("chat");
}

}  // namespace kel
