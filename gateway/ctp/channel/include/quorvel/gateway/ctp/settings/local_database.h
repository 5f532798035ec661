#pragma once
// The gateway's settings store: table `wt_config` of "futuresgw.db" (or
// "futuresgw-<id>.db" when hosted) beside the executable, the gateways' one
// settings file class (quorvel/gateway/local_database.h) with this gateway's
// profile. Secrets (keys 5, 7, 12, 16, 26) are stored protected for this
// user; clear values of older files are still read; a damaged file is left
// where it is.
//
//   auto db = quorvel::gateway::ctp::CtpLocalDatabase();
//   db->Open(ExecutableDir() / "futuresgw.db");
//   db->CreateTable();
//   if (!db->SetValue(2, "SimNow", "券商名称")) ...

#include <memory>

#include "quorvel/gateway/local_database.h"

namespace quorvel::gateway::ctp {

using CLocalDatabase = quorvel::gateway::CLocalDatabase;

// The process's one store with the CTP gateway's profile.
std::shared_ptr<CLocalDatabase> CtpLocalDatabase();

}  // namespace quorvel::gateway::ctp
