#pragma once
// The settings dialog's reading and writing of "ib-dorvan.yml" over the
// gateway's own model (ib_config.h): only the model's keys are set, every
// other key of the file survives.

#include <string>

#include "quorvel/gateway/ib/ib_config.h"
#include "zov/result.h"

namespace quorvel::gateway::ib {

// Sets the fields whose keys are present; false when the file cannot be read or is not a mapping.
bool LoadIbSettings(const std::string& path, LoadedIbConfig& settings);
// Code 1 "无法写入: <path>" when the file cannot be written; code 2 for a document error.
// The file is written private (0600) beside the old one and renamed over it.
zov::Status SaveIbSettings(const std::string& path, const LoadedIbConfig& settings);

}  // namespace quorvel::gateway::ib
