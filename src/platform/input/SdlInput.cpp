/*
 * Translates SDL events into Inject calls, so nothing here changes the frame state directly. Mouse
 * and touch both end up as one pointer; fingerActive_ and fingerId_ mark the finger that drives it
 * from its down to its up. Keys are matched by scancode, and only those with a KeyCode are passed
 * on.
 */
#include <SDL2/SDL.h>

#include "platform/input/Input.h"
#include "platform/render/Screen.h"

namespace eng {

void Input::HandleSdlEvent(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches also arrive as synthetic mouse events; the finger events carry them.
      if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return;
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        InjectPointerDown({float(ev.button.x), float(ev.button.y)});
      else
        InjectPointerUp({float(ev.button.x), float(ev.button.y)});
      return;
    case SDL_MOUSEMOTION:
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
      InjectPointerMove({float(ev.motion.x), float(ev.motion.y)});
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, so 0.5 on a width of 1080 becomes
      // 540.
      Vec2 px{ev.tfinger.x * float(Screen::width), ev.tfinger.y * float(Screen::height)};
      long long id = static_cast<long long>(ev.tfinger.fingerId);
      if (ev.type == SDL_FINGERDOWN) {
        if (fingerActive_) return;  // one pointer: later fingers are ignored
        fingerActive_ = true;
        fingerId_ = id;
        InjectPointerDown(px);
      } else if (fingerActive_ && id == fingerId_) {
        // Only the tracked finger gets here. Another finger still touching when it lifts does not
        // take over, because tracking starts at a finger down.
        if (ev.type == SDL_FINGERMOTION) {
          InjectPointerMove(px);
        } else {
          fingerActive_ = false;
          InjectPointerUp(px);
        }
      }
      return;
    }
    case SDL_TEXTINPUT:
      InjectText(ev.text.text);
      return;
    case SDL_KEYDOWN: {
      SDL_Scancode sc = ev.key.keysym.scancode;
      // Tested before the repeat check, so that backspace is the only key whose repeats reach the
      // queue.
      if (sc == SDL_SCANCODE_BACKSPACE) {
        InjectKey(KeyCode::Backspace);  // held backspace repeats, as in any text box
      } else if (ev.key.repeat) {
        return;
      } else if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) {
        InjectBack();
      } else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
        InjectKey(KeyCode::Return);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace eng
