/*
 * Translates SDL key codes into the Windows virtual-key numbers the rest of the program uses.
 * Contiguous blocks of SDL codes are mapped with offset arithmetic, and single keys go through a
 * switch. Any key matched by neither yields 0.
 */
#include "platform/KeyCodes.hpp"

#include <SDL.h>

namespace trelvo::platform {

int VirtualKeyFromSdlKey(int32_t key) {
    // SDL letter key codes are the lowercase ASCII letters, so the offset lands on the uppercase
    // range. For example, SDLK_c gives kA + 2 = 0x43.
    if (key >= SDLK_a && key <= SDLK_z) return vk::kA + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return vk::k0 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return vk::kF1 + (key - SDLK_F1);
    // This range continues after F12. F13 becomes kF1 + 12 = 0x7C, so F24 lands on 0x87 (kF24).
    if (key >= SDLK_F13 && key <= SDLK_F24) return vk::kF1 + 12 + (key - SDLK_F13);
    // Keypad 1..9 map to 0x61..0x69. Keypad 0 is not part of this range and is mapped in the
    // switch below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return vk::kNumpad0 + 1 + (key - SDLK_KP_1);
    switch (key) {
        // All three Enter codes collapse to kReturn, so the main Enter key and the keypad Enter
        // cannot be told apart afterwards.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_RETURN2: return vk::kReturn;
        case SDLK_ESCAPE: return vk::kEscape;
        case SDLK_BACKSPACE: return vk::kBack;
        case SDLK_TAB: return vk::kTab;
        case SDLK_SPACE: return vk::kSpace;
        case SDLK_PAGEUP: return vk::kPrior;
        case SDLK_PAGEDOWN: return vk::kNext;
        case SDLK_END: return vk::kEnd;
        case SDLK_HOME: return vk::kHome;
        case SDLK_LEFT: return vk::kLeft;
        case SDLK_UP: return vk::kUp;
        case SDLK_RIGHT: return vk::kRight;
        case SDLK_DOWN: return vk::kDown;
        case SDLK_PRINTSCREEN: return vk::kSnapshot;
        case SDLK_INSERT: return vk::kInsert;
        case SDLK_DELETE: return vk::kDelete;
        case SDLK_KP_0: return vk::kNumpad0;
        case SDLK_KP_MULTIPLY: return vk::kMultiply;
        case SDLK_KP_PLUS: return vk::kAdd;
        case SDLK_KP_MINUS: return vk::kSubtract;
        case SDLK_KP_PERIOD:
        case SDLK_KP_DECIMAL: return vk::kDecimal;
        case SDLK_KP_DIVIDE: return vk::kDivide;
        // Window messages report the generic modifier keys.
        case SDLK_LSHIFT:
        // Left and right variants share one code, so kLShift, kRShift, kLControl, kRControl,
        // kLMenu and kRMenu are never returned here.
        case SDLK_RSHIFT: return vk::kShift;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return vk::kControl;
        case SDLK_LALT:
        case SDLK_RALT: return vk::kMenu;
        case SDLK_CAPSLOCK: return vk::kCapital;
        case SDLK_NUMLOCKCLEAR: return vk::kNumLock;
        case SDLK_SCROLLLOCK: return vk::kScroll;
        case SDLK_PAUSE: return vk::kPause;
        // The GUI keys keep their side, unlike Shift, Ctrl and Alt.
        case SDLK_LGUI: return vk::kLWin;
        case SDLK_RGUI: return vk::kRWin;
        case SDLK_APPLICATION:
        case SDLK_MENU: return vk::kApps;
        case SDLK_SEMICOLON: return vk::kOem1;
        case SDLK_EQUALS:
        // '=' and SDL's separate '+' code both give kOemPlus.
        case SDLK_PLUS: return vk::kOemPlus;
        case SDLK_COMMA: return vk::kOemComma;
        case SDLK_MINUS: return vk::kOemMinus;
        case SDLK_PERIOD: return vk::kOemPeriod;
        case SDLK_SLASH: return vk::kOem2;
        case SDLK_BACKQUOTE: return vk::kOem3;
        case SDLK_LEFTBRACKET: return vk::kOem4;
        case SDLK_BACKSLASH: return vk::kOem5;
        case SDLK_RIGHTBRACKET: return vk::kOem6;
        case SDLK_QUOTE: return vk::kOem7;
        case SDLK_LESS: return vk::kOem102;
        // kSeparator and kApp1..kApp6 are never produced by this mapping.
        default: return 0;
    }
}

}  // namespace trelvo::platform
