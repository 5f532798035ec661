#pragma once
// Modifier keys as the UI thread last saw them; hosts update the state with
// each input event, code reads it while handling one.

#include "zov/uikit/ui_types.h"

namespace zov::uikit {

// High bit set (negative) when the key is down, as the classic call answers.
int16_t GetKeyState(int virtual_key);
bool IsKeyDown(int virtual_key);
// Hosts: the modifier keys at the current input event.
void SetModifierState(bool ctrl, bool shift, bool alt);
// Hosts: the mouse buttons held at the current input event.
void SetMouseButtonState(bool left, bool right, bool middle);

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;

}  // namespace zov::uikit
