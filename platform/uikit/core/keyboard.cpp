/*
 * Keeps the state of the modifier keys and mouse buttons in plain globals: SetModifierState and
 * SetMouseButtonState overwrite it, and GetKeyState and IsKeyDown report it. Nothing here polls a
 * device, so an answer is only as fresh as the last call to a setter.
 */
#include "zov/uikit/keyboard.h"

#include "zov/uikit/win_messages.h"

namespace zov::uikit {
namespace {
bool g_ctrl = false;
bool g_shift = false;
bool g_alt = false;
bool g_left = false;
bool g_right = false;
bool g_middle = false;
}  // namespace

int16_t GetKeyState(int virtual_key) {
  bool down = false;
  if (virtual_key == static_cast<int>(VK_CONTROL)) down = g_ctrl;
  if (virtual_key == static_cast<int>(VK_SHIFT)) down = g_shift;
  if (virtual_key == static_cast<int>(VK_MENU)) down = g_alt;
  if (virtual_key == VK_LBUTTON) down = g_left;
  if (virtual_key == VK_RBUTTON) down = g_right;
  if (virtual_key == VK_MBUTTON) down = g_middle;
  // Bit 15 makes the int16_t negative, which is what IsKeyDown tests; a key not tracked here reads
  // as up.
  return down ? static_cast<int16_t>(0x8000) : 0;
}

bool IsKeyDown(int virtual_key) {
  return GetKeyState(virtual_key) < 0;
}

void SetModifierState(bool ctrl, bool shift, bool alt) {
  g_ctrl = ctrl;
  g_shift = shift;
  g_alt = alt;
}

}  // namespace zov::uikit

namespace zov::uikit {
void SetMouseButtonState(bool left, bool right, bool middle) {
  g_left = left;
  g_right = right;
  g_middle = middle;
}
}  // namespace zov::uikit
