/*
 * Holds the gateway's connection settings and moves them between a YAML file and an IbSettings
 * struct. Loading lays the file over whatever the caller's struct already contains, so starting
 * from Defaults() gives a usable set even when the file is partial. Saving writes the same
 * sections and keys that loading reads, so a key added on one side has to be added on the other.
 */
#include "quorvel/gateway/ib/ib_settings.h"

#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstdlib>

#include "quorvel/gateway/frame_steps/settings_file.h"

namespace quorvel::gateway::ib {

IbSettings IbSettings::Defaults() {
  IbSettings s;
  s.router_server = "ws://127.0.0.1:8088";
  s.investor_id = 1;
  s.apikey = "your_apikey";
  s.ib_host = "127.0.0.1";
  s.ib_port = 4001;
  s.client_id = 1;
  s.account = "DU123456";
  s.db_host = "127.0.0.1";
  s.db_port = 3306;
  s.db_name = "tavrino";
  s.db_user = "root";
  s.message_center_server = "ws://127.0.0.1:8601/";
  s.strategy_center_server = "127.0.0.1:8400";
  return s;
}

namespace {
// Leaves out untouched when the key is absent or null; a bare "host:" line is null in YAML and so
// keeps the earlier value.
void Read(const YAML::Node& section, const char* key, std::string& out) {
  if (section[key] && !section[key].IsNull()) out = section[key].as<std::string>();
}
void Read(const YAML::Node& section, const char* key, int32_t& out) {
  if (section[key] && !section[key].IsNull()) out = section[key].as<int32_t>();
}
}  // namespace

// Fields are assigned as they are read, so false does not mean s is unchanged: if investor_id
// fails to convert, router_server already holds the file's value.
bool LoadIbSettings(const std::string& path, IbSettings& s) {
  if (path.empty()) return false;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    if (!root.IsMap()) return false;
    if (const YAML::Node tc = root["trading_center"]; tc && tc.IsMap()) {
      Read(tc, "server", s.router_server);
      Read(tc, "investor_id", s.investor_id);
      Read(tc, "apikey", s.apikey);
    }
    if (const YAML::Node ib = root["ib-trade"]; ib && ib.IsMap()) {
      Read(ib, "host", s.ib_host);
      Read(ib, "port", s.ib_port);
      Read(ib, "client_id", s.client_id);
      Read(ib, "account", s.account);
    }
    if (const YAML::Node db = root["mysql-server"]; db && db.IsMap()) {
      Read(db, "host", s.db_host);
      Read(db, "port", s.db_port);
      Read(db, "database", s.db_name);
      Read(db, "user", s.db_user);
      Read(db, "password", s.db_password);
    }
    if (root["message_center"]) Read(root["message_center"], "server", s.message_center_server);
    if (root["strategy_center"]) Read(root["strategy_center"], "server", s.strategy_center_server);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

zov::Status SaveIbSettings(const std::string& path, const IbSettings& s) {
  return SaveGatewaySettingsFile(path, "ib-dorvan", "无法写入: " + path, [&s](YAML::Node& root) {
    // A YAML::Node is a handle onto the node inside root, not a copy, so the assignments below
    // change the document itself.
    YAML::Node tc = root["trading_center"];
    tc["server"] = s.router_server;
    tc["investor_id"] = s.investor_id;
    tc["apikey"] = s.apikey;
    YAML::Node ib = root["ib-trade"];
    ib["host"] = s.ib_host;
    ib["port"] = s.ib_port;
    ib["client_id"] = s.client_id;
    ib["account"] = s.account;
    YAML::Node db = root["mysql-server"];
    db["host"] = s.db_host;
    db["port"] = s.db_port;
    db["database"] = s.db_name;
    db["user"] = s.db_user;
    db["password"] = s.db_password;
    root["message_center"]["server"] = s.message_center_server;
    root["strategy_center"]["server"] = s.strategy_center_server;
  });
}

}  // namespace quorvel::gateway::ib
