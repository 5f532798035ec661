#pragma once
// The forgot-password and register dialogs opened from the login dialog.

#include <string>

namespace quorvel::app {

// Run modally with no parent, centred; the strategy centre must be connected.
void RunForgetPwdDialog();
void RunRegisterDialog();

}  // namespace quorvel::app
