#pragma once
// Writes a settings file that holds secrets: the new text goes to a private
// (0600) temporary file beside it, which is renamed over the old one, so the
// file is never readable by others and a failed write leaves the old one whole.

#include <string>

namespace quorvel::gateway {

// False when the path is not a writable regular file (when it exists) or the
// write or the rename fails.
bool WritePrivateFileReplacing(const std::string& path, const std::string& text);

}  // namespace quorvel::gateway
