/*
 * Keeps the signed-in player in a small JSON file between runs. Saving writes a temporary file
 * beside the target, flushes it and renames it over the old one, so a reader finds either the old
 * session or the new one. Loading trusts nothing about the file: its type, size, JSON and field
 * contents are checked in turn, and a failure at one of them means no session.
 */
#include "platform/social/SocialSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/store/SqlitePrefsStore.h"

namespace eng {

namespace {

// An empty string is refused too, which is how a missing field fails the check.
bool AllOf(const std::string& s, const char* set, size_t maxSize) {
  return !s.empty() && s.size() <= maxSize && s.find_first_not_of(set) == std::string::npos;
}

}  // namespace

bool SaveSocialSession(const std::string& path, const SocialSession& session, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // The error code is not looked at: if the folder can't be made, the open below fails and reports
  // it.
  if (!parent.empty()) fs::create_directories(parent, ec);
  const std::string tmp = path + ".tmp";
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link, rather than write
  // the token through it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = path + ": cannot be written";
    return false;
  }
  ::fchmod(fd, 0600);  // whatever the umask or an older file's mode
  const std::string text =
      nlohmann::json{
          {"user_id", session.userId}, {"access_token", session.accessToken}, {"name", session.name}}
          .dump() +
      "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close stands first in the condition so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

std::optional<SocialSession> LoadSocialSession(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The size limit comes before the buffer is allocated; a session file is far smaller than 4096
  // bytes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) {
    ::close(fd);
    return std::nullopt;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::string text(static_cast<size_t>(st.st_size), '\0');
  const bool read = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // With exceptions off, bad JSON yields a discarded value, which is no object, so each field
  // reads as empty and the check below refuses it.
  const nlohmann::json j = read ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
  auto field = [&j](const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  SocialSession s{field("user_id"), field("access_token"), field("name")};
  // The name is not checked: a session without one still loads, with an empty name.
  if (!AllOf(s.userId, "0123456789", 20) || !AllOf(s.accessToken, "0123456789abcdef", 128)) {
    Log::Warn("social: the kept session in ", path, " is not well formed; signed out");
    return std::nullopt;
  }
  return s;
}

void ClearSocialSession(const std::string& path) { ::unlink(path.c_str()); }

std::string DefaultSocialSessionPath() {
  return (std::filesystem::path(DefaultPrefsPath()).parent_path() / "social-session.json").string();
}

}  // namespace eng
