#pragma once
#include <memory>
#include <string>
#include <vector>

namespace eng {

// What the game asks of the phone around it: the share sheet, opening a link (the store page,
// outside pages), quitting, the clipboard, keeping the screen awake. The window build performs
// them on the desktop; a headless run only records them. Every request is recorded either way,
// so the script's "phone" dump and the tests see what was asked.
struct PhoneRequest {
  std::string kind;  // "share", "link", "quit", "clipboard", "keep_awake"
  std::string text;  // the shared text, the link, the copied text; "1"/"0" for keep_awake
  std::string subject;
};

class PhoneServices {
 public:
  virtual ~PhoneServices() = default;
  void ShareText(const std::string& subject, const std::string& text);
  void OpenUrl(const std::string& url);
  void Quit();
  void SetClipboard(const std::string& text);
  void KeepScreenAwake(bool on);

  bool quitRequested() const { return quitRequested_; }
  const std::vector<PhoneRequest>& requests() const { return requests_; }
  // Requests since the last call, oldest first.
  std::vector<PhoneRequest> TakeRequests();

 protected:
  // What the platform does; the recording has happened already.
  virtual void DoShare(const std::string& subject, const std::string& text) = 0;
  virtual void DoOpenUrl(const std::string& url) = 0;
  virtual void DoSetClipboard(const std::string& text) = 0;
  virtual void DoKeepScreenAwake(bool on) = 0;

 private:
  void Record(PhoneRequest r);
  std::vector<PhoneRequest> requests_;
  size_t taken_ = 0;
  bool quitRequested_ = false;
};

// Headless runs and tests: nothing leaves the process.
class RecordingPhoneServices : public PhoneServices {
 protected:
  void DoShare(const std::string&, const std::string&) override {}
  void DoOpenUrl(const std::string&) override {}
  void DoSetClipboard(const std::string&) override {}
  void DoKeepScreenAwake(bool) override {}
};

// The desktop stands in for a phone: a desktop has no share sheet, so a share puts the text on the
// clipboard and shows a short note that it was copied; links open in the desktop's browser.
class DesktopPhoneServices : public PhoneServices {
 protected:
  void DoShare(const std::string& subject, const std::string& text) override;
  void DoOpenUrl(const std::string& url) override;
  void DoSetClipboard(const std::string& text) override;
  void DoKeepScreenAwake(bool on) override;
};

// The services in force (a recording one until the app installs another).
struct Phone {
  static PhoneServices& Get();
  static void Install(std::unique_ptr<PhoneServices> services);
};

}  // namespace eng
