#pragma once
#include <string>

namespace social {

constexpr int kMaxPictureSide = 512;

// A user's profile picture as PNG: a head-and-shoulders figure on a colour of its own, taken
// from the user id so the same user always looks the same.
std::string PaintProfilePicture(const std::string& userId, int width, int height);

}  // namespace social
