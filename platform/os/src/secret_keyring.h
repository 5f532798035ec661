#pragma once
// The desktop keyring (a Secret Service over the session bus, through
// libsecret) as a place for one hex key per name. Used only when a session
// bus is named in the environment: nothing is started on the way.

#include <zov/result.h>

#include <optional>
#include <string>

namespace zov::os::keyring {

// A session bus is named and the build has libsecret.
bool Usable();
// The stored value; nullopt when none; a failure when the service cannot be reached.
Result<std::optional<std::string>> Lookup(const std::string& name);
Status Store(const std::string& name, const std::string& value);
Status Clear(const std::string& name);

}  // namespace zov::os::keyring
