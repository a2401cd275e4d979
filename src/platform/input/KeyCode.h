#pragma once

namespace eng {

// The few keys the game reads: the back key and the editing keys of input fields.
enum class KeyCode { None, Escape, Backspace, Return };

}  // namespace eng
