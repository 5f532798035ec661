/*
 * Runs a private MariaDB for the lifetime of one object by driving the command-line tools as child
 * processes. Start builds a data folder under /tmp, has Serve launch the daemon and poll it, then
 * creates the database and its user through Query. Each Query call runs a separate client process
 * over the socket in that folder, so folder, port and options must be set before Serve or Query is
 * used. Stop undoes it all, and also cleans up when Start fails halfway.
 */
#include "sandbox/ib/mariadb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace sandbox::ib {

int FreeLoopbackTcpPort(const std::string& host) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

namespace {

std::string CurrentUserName() {
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return "root";
}

// SQL text literal: the values come from our own options, quoted all the same.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A quote or backslash gets a backslash in front, so a'b becomes 'a\'b' and cannot end the
    // literal early.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Identifier(const std::string& name) {
  std::string out = "`";
  for (char c : name) {
    // Inside backticks the escape is doubling, not a backslash: a`b becomes `a``b`.
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

}  // namespace

MariaDbServer::~MariaDbServer() {
  Stop();
}

zov::Status MariaDbServer::Start(const MariaDbOptions& options) {
  // Stored first because Serve and Query read the host and database name from here. A requested
  // port of 0 stays 0 in the options; the chosen one is in port_.
  options_ = options;
  char pattern[] = "/tmp/quorvel-mariadb-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return zov::Status::Fail(1, "无法创建 MariaDB 数据目录");
  dir_ = pattern;
  const std::string user = CurrentUserName();
  zov::os::SpawnOptions install;
  install.argv = {"mariadb-install-db", "--no-defaults", "--user=" + user, "--datadir=" + dir_ + "/data",
                  // Its own temporary files: servers started side by side share nothing in /tmp.
                  "--tmpdir=" + dir_, "--auth-root-authentication-method=normal", "--skip-test-db",
                  "--skip-name-resolve"};
  auto installed = zov::os::Process::Run(install, "", 60'000);
  if (!installed.ok() || !installed.value().status.exited || installed.value().status.exit_code != 0) {
    const std::string detail = installed.ok() ? installed.value().err : installed.error().message;
    Stop();
    return zov::Status::Fail(1, "mariadb-install-db 失败: " + detail);
  }
  // A free port can be taken between the probe and the bind: a picked port gets three tries.
  bool ready = false;
  // A fixed port gets one try, since trying the same number again would not find another.
  for (int attempt = 0; attempt < (options.port > 0 ? 1 : 3) && !ready; ++attempt) {
    port_ = options.port > 0 ? options.port : FreeLoopbackTcpPort(options.host);
    ready = Serve();
  }
  if (!ready) {
    Stop();
    return zov::Status::Fail(1, "mariadbd 未能就绪, 端口 " + std::to_string(port_));
  }
  // Any loopback source: a client of 127.0.0.N may leave from 127.0.0.1.
  const std::string account = Quote(options.user) + "@'127.%'";
  // The batch must begin with CREATE DATABASE: Query looks at that prefix and then selects no
  // default database, which does not exist yet.
  auto setup = Query("CREATE DATABASE IF NOT EXISTS " + Identifier(options.database) + "; CREATE USER " +
                     account + " IDENTIFIED BY " + Quote(options.password) + "; GRANT ALL ON " +
                     Identifier(options.database) + ".* TO " + account + ";");
  if (!setup.ok()) {
    Stop();
    return zov::Status::Fail(1, "MariaDB 初始化失败: " + setup.error().message);
  }
  return {};
}

bool MariaDbServer::Serve() {
  zov::os::SpawnOptions serve;
  serve.argv = {"mariadbd",
                "--no-defaults",
                "--user=" + CurrentUserName(),
                "--datadir=" + dir_ + "/data",
                "--tmpdir=" + dir_,
                "--port=" + std::to_string(port_),
                "--bind-address=" + options_.host,
                "--socket=" + dir_ + "/mysqld.sock",
                "--pid-file=" + dir_ + "/mysqld.pid",
                "--log-error=" + dir_ + "/error.log",
                "--skip-log-bin",
                "--skip-name-resolve",
                "--innodb-buffer-pool-size=16M"};
  serve.stdout_mode = zov::os::StdioMode::kNull;
  serve.stderr_mode = zov::os::StdioMode::kNull;
  // A test killed at its time-out takes its server with it.
  serve.die_with_parent = true;
  auto spawned = zov::os::Process::Spawn(serve);
  if (!spawned.ok()) return false;
  server_.emplace(std::move(spawned).value());
  // 600 rounds with a 100 ms pause give the server about a minute, plus the time the probes take.
  for (int attempt = 0; attempt < 600; ++attempt) {
    // A server that could not bind its port ends at once: no use waiting for it.
    if (server_->TryWait()) break;
    if (Query("SELECT 1").ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Leaves no process behind, so the next attempt can start on the same data folder with another
  // port.
  server_->Stop(5000);
  server_.reset();
  return false;
}

zov::Result<std::string> MariaDbServer::Query(const std::string& sql) const {
  zov::os::SpawnOptions client;
  client.argv = {"mariadb", "--no-defaults",
                 "--batch", "--skip-column-names",
                 "-uroot",  "--socket=" + dir_ + "/mysqld.sock",
                 "-e",      sql};
  // The readiness probe and the creating batch run before the database exists, and naming it would
  // make the client fail to connect.
  if (!options_.database.empty() && sql != "SELECT 1" && sql.rfind("CREATE DATABASE", 0) != 0) {
    client.argv.push_back(options_.database);
  }
  auto ran = zov::os::Process::Run(client, "", 20'000);
  if (!ran.ok()) return zov::Result<std::string>::Fail(1, ran.error().message);
  if (!ran.value().status.exited || ran.value().status.exit_code != 0) {
    return zov::Result<std::string>::Fail(1, ran.value().err);
  }
  return ran.value().out;
}

// The server goes first, as it still has files open in the folder. Clearing dir_ makes a repeated
// call, such as the destructor's after an explicit Stop, do nothing.
void MariaDbServer::Stop() {
  if (server_) server_->Stop(10'000);
  server_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

}  // namespace sandbox::ib
