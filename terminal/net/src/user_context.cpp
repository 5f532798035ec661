#include "net/user_context.h"

std::shared_ptr<T_UserContext> T_UserContext::Instance() {
  // Function-local static: created once, race-free, lives until exit.
  static const std::shared_ptr<T_UserContext> instance = std::make_shared<T_UserContext>();
  return instance;
}
