/*
 * Takes requests for the surrounding device, logs and stores each one, then passes it to a virtual
 * hook that does the platform's work. One global instance serves all callers and can be swapped at
 * run time. The desktop hooks go through SDL and report link and clipboard failures only in the
 * log.
 */
#include "platform/phone/PhoneServices.h"

#include <SDL.h>

#include "platform/engine/Log.h"
#include "platform/phone/Toast.h"

namespace eng {

namespace {
std::unique_ptr<PhoneServices>& Installed() {
  static std::unique_ptr<PhoneServices> services = std::make_unique<RecordingPhoneServices>();
  return services;
}
}  // namespace

PhoneServices& Phone::Get() { return *Installed(); }

void Phone::Install(std::unique_ptr<PhoneServices> services) {
  // Null falls back to the recording services, so Get always has an object to return. The previous
  // object is destroyed here, along with its request list, and references taken from Get before
  // this dangle.
  Installed() = services ? std::move(services) : std::make_unique<RecordingPhoneServices>();
}

void PhoneServices::Record(PhoneRequest r) {
  // Logged before the move below empties the request.
  Log::Info("phone: ", r.kind, r.text.empty() ? "" : " ", r.text);
  requests_.push_back(std::move(r));
}

std::vector<PhoneRequest> PhoneServices::TakeRequests() {
  // taken_ counts the requests already handed out: with 5 stored and taken_ at 3, this copies the
  // last 2. The full list stays in requests_.
  std::vector<PhoneRequest> out(requests_.begin() + static_cast<std::ptrdiff_t>(taken_), requests_.end());
  taken_ = requests_.size();
  return out;
}

void PhoneServices::ShareText(const std::string& subject, const std::string& text) {
  Record({"share", text, subject});
  DoShare(subject, text);
}

void PhoneServices::OpenUrl(const std::string& url) {
  Record({"link", url, ""});
  DoOpenUrl(url);
}

void PhoneServices::Quit() {
  Record({"quit", "", ""});
  // Only raises a flag, which is never lowered here; there is no platform hook for quitting.
  quitRequested_ = true;
}

void PhoneServices::SetClipboard(const std::string& text) {
  Record({"clipboard", text, ""});
  DoSetClipboard(text);
}

void PhoneServices::KeepScreenAwake(bool on) {
  Record({"keep_awake", on ? "1" : "0", ""});
  DoKeepScreenAwake(on);
}

void DesktopPhoneServices::DoShare(const std::string&, const std::string& text) {
  // Calls the hook, not SetClipboard, so a share is recorded once and not also as a clipboard
  // request.
  DoSetClipboard(text);
  Toast::Show("Copied to the clipboard", 2.5f);
}

void DesktopPhoneServices::DoOpenUrl(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) != 0) Log::Warn("phone: could not open ", url, ": ", SDL_GetError());
}

void DesktopPhoneServices::DoSetClipboard(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) Log::Warn("phone: clipboard: ", SDL_GetError());
}

void DesktopPhoneServices::DoKeepScreenAwake(bool on) {
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

}  // namespace eng
