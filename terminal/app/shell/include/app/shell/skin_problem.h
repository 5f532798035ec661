#pragma once
// Telling the user that the skin archive cannot be used: the program cannot
// run without it, and says so in a box of the kit's own (built without the
// skin) in the user's language, not only on standard error.

#include <string>

namespace quorvel::app {

// The box's text for the archive at `path`: damaged (it is there but cannot
// be read) or missing/empty, translated into the current UI language.
std::string SkinArchiveProblemText(const std::string& path, bool damaged);

// The UI language the settings store at `settings_path` names (the store is
// opened and closed again), then the box with SkinArchiveProblemText. The
// catalogues are in the archive that failed, so these few texts carry their
// own translations.
void TellSkinArchiveProblem(const std::string& settings_path, const std::string& path, bool damaged);

}  // namespace quorvel::app
