#pragma once
// The development tools' login: the account the terminal stored, against
// the given server (or the stored one), then the user's strategies,
// investors and the reference data, as the terminal loads them.

#include <string>

#include "app/shell/settings_adapters.h"

namespace quorvel::app::tools {

// False, with why in `why`, when there is no stored login or the service
// refuses it.
bool LogInWithStoredAccount(quorvel::net::ISettingsStore& settings, const std::string& server,
                            std::string& why);
// The same for `account` with `password` (a fresh machine has no stored login).
bool LogInWithAccount(quorvel::net::ISettingsStore& settings, const std::string& server,
                      const std::string& account, const std::string& password, std::string& why);

}  // namespace quorvel::app::tools
