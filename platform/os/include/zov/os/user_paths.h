#pragma once
// Where things live: the executable's own folder and the per-user folders of
// the XDG base-directory rules.

#include <string>

namespace zov::os {

// Full path of the running executable (/proc/self/exe); empty when unknown.
std::string ExecutablePath();
// Its folder, without a trailing '/'; empty when unknown.
std::string ExecutableDir();

// The user's home: $HOME, else the password database; empty when unknown.
std::string UserHomeDir();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string UserConfigDir();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string UserDataDir();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::string UserCacheDir();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::string UserStateDir();

}  // namespace zov::os
