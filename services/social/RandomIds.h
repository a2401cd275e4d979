#pragma once
#include <string>

namespace social {

// Ids and tokens from the kernel's generator. Throws std::runtime_error if it cannot be read:
// a token from a weaker source would be guessable.
std::string RandomHex(size_t bytes);
// `digits` decimal digits, the first one not zero (user, request and post ids).
std::string RandomDigits(size_t digits);

}  // namespace social
