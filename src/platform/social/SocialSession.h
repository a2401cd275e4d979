#pragma once
#include <optional>
#include <string>

namespace eng {

// The signed-in player as a provider's SDK keeps him between runs: a file readable by the user
// alone (0600), apart from the stored settings. It holds the access token: never log it.
struct SocialSession {
  std::string userId;
  std::string accessToken;
  std::string name;
};

// Writes it whole (a temporary file renamed into place); false and `error` on failure.
bool SaveSocialSession(const std::string& path, const SocialSession& session, std::string& error);
// The kept session, or nullopt when there is none or the file is not a well-formed one. A file
// others could read is made private again.
std::optional<SocialSession> LoadSocialSession(const std::string& path);
void ClearSocialSession(const std::string& path);
// Beside the stored settings in the user's data folder.
std::string DefaultSocialSessionPath();

}  // namespace eng
