#pragma once
// The settings dialog's load-then-save of "stock-gateway.yml" over the
// channel's own model (qmt_config.h): only the dialog's keys are set, every
// other key survives. No window code.

#include <string>

#include "quorvel/gateway/qmt/qmt_config.h"
#include "zov/result.h"

namespace quorvel::gateway::qmt {

// Fills the present keys into `settings` (integers clamped to the dialog's
// ranges; a switch whose key is absent is on, as the channel reads it);
// false when the path is empty, the file cannot be parsed or its top level is
// not a mapping. A YAML null reads as the empty text.
bool LoadQmtSettings(const std::string& path, QmtChannelConfig& settings);

// Sets the dialog's keys in the file's document (an empty mapping when it
// cannot be parsed) and writes it through a 0600 temporary file renamed over
// the file. A file without any write permission, or a folder that cannot take
// the temporary file, fails with "无法写入文件: <path>".
zov::Status SaveQmtSettings(const std::string& path, const QmtChannelConfig& settings);

}  // namespace quorvel::gateway::qmt
