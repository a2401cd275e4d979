#pragma once
#include <string>

#include "platform/net/wire/Value.h"

namespace eng::net {

// The participant property that holds the nickname.
inline constexpr const char* kNickNameKey = "nickName";

// A participant of the room, as this device knows him.
struct Player {
  int actorNumber = 0;
  bool isLocal = false;
  bool inactive = false;  // departed, his seat still kept
  Properties properties;

  std::string NickName() const {
    auto it = properties.find(kNickNameKey);
    const std::string* s = it == properties.end() ? nullptr : it->second.get<std::string>();
    return s ? *s : std::string();
  }
};

}  // namespace eng::net
