#include "app/shell/account_dialogs.h"

namespace quorvel::app {

void RunForgetPwdDialog() {}
void RunRegisterDialog() {}

}  // namespace quorvel::app
