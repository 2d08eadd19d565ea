#pragma once
// Key codes are Windows virtual-key numbers everywhere in the program: the settings file stores
// them ("SK_H1", "KeyZoomIn", ...) and the soft-key bars compare against them. The window back
// end translates its own key codes with VirtualKeyFromSdlKey.
#include <cstdint>

namespace trelvo::platform::vk {

constexpr int kBack = 0x08;
constexpr int kTab = 0x09;
constexpr int kReturn = 0x0D;
constexpr int kShift = 0x10;
constexpr int kControl = 0x11;
constexpr int kMenu = 0x12;  // Alt
constexpr int kPause = 0x13;
constexpr int kCapital = 0x14;
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kPrior = 0x21;  // Page Up
constexpr int kNext = 0x22;   // Page Down
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
constexpr int kSnapshot = 0x2C;
constexpr int kInsert = 0x2D;
constexpr int kDelete = 0x2E;
constexpr int k0 = 0x30;  // '0'..'9' are 0x30..0x39
constexpr int kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
constexpr int kLWin = 0x5B;
constexpr int kRWin = 0x5C;
constexpr int kApps = 0x5D;
constexpr int kNumpad0 = 0x60;  // ..0x69
constexpr int kMultiply = 0x6A;
constexpr int kAdd = 0x6B;
constexpr int kSeparator = 0x6C;
constexpr int kSubtract = 0x6D;
constexpr int kDecimal = 0x6E;
constexpr int kDivide = 0x6F;
constexpr int kF1 = 0x70;  // F1..F24 are 0x70..0x87
constexpr int kF2 = 0x71;
constexpr int kF3 = 0x72;
constexpr int kF4 = 0x73;
constexpr int kF5 = 0x74;
constexpr int kF6 = 0x75;
constexpr int kF7 = 0x76;
constexpr int kF8 = 0x77;
constexpr int kF9 = 0x78;
constexpr int kF10 = 0x79;
constexpr int kF11 = 0x7A;
constexpr int kF12 = 0x7B;
constexpr int kF24 = 0x87;
constexpr int kNumLock = 0x90;
constexpr int kScroll = 0x91;
constexpr int kLShift = 0xA0;
constexpr int kRShift = 0xA1;
constexpr int kLControl = 0xA2;
constexpr int kRControl = 0xA3;
constexpr int kLMenu = 0xA4;
constexpr int kRMenu = 0xA5;
// Hardware application buttons of the devices (zoom keys, menu key).
constexpr int kApp1 = 0xC1;
constexpr int kApp2 = 0xC2;
constexpr int kApp3 = 0xC3;
constexpr int kApp4 = 0xC4;
constexpr int kApp5 = 0xC5;
constexpr int kApp6 = 0xC6;
constexpr int kOem1 = 0xBA;       // ';:'
constexpr int kOemPlus = 0xBB;    // '=+'
constexpr int kOemComma = 0xBC;   // ',<'
constexpr int kOemMinus = 0xBD;   // '-_'
constexpr int kOemPeriod = 0xBE;  // '.>'
constexpr int kOem2 = 0xBF;       // '/?'
constexpr int kOem3 = 0xC0;       // '`~'
constexpr int kOem4 = 0xDB;       // '[{'
constexpr int kOem5 = 0xDC;       // '\|'
constexpr int kOem6 = 0xDD;       // ']}'
constexpr int kOem7 = 0xDE;       // ''"'
constexpr int kOem102 = 0xE2;     // '<>' of the ISO keyboards

}  // namespace trelvo::platform::vk

namespace trelvo::platform {

// The virtual-key number of an SDL key code (SDL_Keycode value); 0 for keys without one.
int VirtualKeyFromSdlKey(int32_t sdlKeycode);

}  // namespace trelvo::platform
