// quorvel-sandbox: the operator's services on loopback for local runs.
//   quorvel-sandbox [--data DIR] [--port NAME=PORT ...] [--host 127.0.0.1] [--clock "DAY HH:MM:SS"] [--tls]
// Prints where each service listens; stops cleanly on SIGINT or SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sandbox/core/sandbox_state.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/ctp/service/ctp_front_service.h"
#include "sandbox/program/control.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/ascii_text.h"
#include "zov/clock.h"
#include "zov/log_setup.h"
#include "zov/time_text.h"
#ifdef QUORVEL_SANDBOX_AGENT
#include "sandbox/agent/model_service.h"
#endif
#ifdef QUORVEL_SANDBOX_QMT
#include "sandbox/qmt/qmt_stand_in.h"
#endif
#ifdef QUORVEL_SANDBOX_IB
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#endif

namespace {

void PrintUsage() {
  std::cout
      << "usage: quorvel-sandbox [--data DIR] [--port NAME=PORT ...] [--host ADDRESS]\n"
         "  --data DIR        demo data folder (default: sandbox-data beside the program)\n"
         "  --port NAME=PORT  listen port of one service; names: catalog, strategy_center,\n"
         "                    data_center, ticks_server, message_center, quote_feed, quote_feed_2,\n"
         "                    trading_center, strategy_router, update_feed, ctp_front, address_lookup,\n"
         "                    model_service\n"
         "                    (0 = any free port;\n"
         "                    NAME * = every service not named)\n"
         "  --host ADDRESS    loopback address to listen on (default 127.0.0.1)\n"
         "  --clock \"YYYY-MM-DD HH:MM:SS\"  start the world's clock at that exchange time (UTC+8) and\n"
         "                    let it run on from there, e.g. inside trading hours so ticks flow\n"
         "  --first-investor-id N  ids of the demo investors from N (default 201), so gateways of\n"
         "                    two sandboxes on one machine never share an --id\n"
         "  --state [DIR]     keep in DIR across runs the ids issued (strategies, orders, investors), so a\n"
         "                    sandbox started again never repeats one, and the accounts, strategies,\n"
         "                    trade investors and each strategy's orders and records, so one killed\n"
         "                    and started again serves them (without DIR: $XDG_STATE_HOME/\n"
         "                    quorvel-sandbox, else ~/.local/state/quorvel-sandbox); without --state (or\n"
         "                    with --no-state) they live in memory, so runs never meet\n"
         "  --model-key KEY   key the agent model service accepts (default sandbox-model-key)\n"
         "  --model-script FILE  JSON array of agent steps the model service answers first\n"
         "  --qmt-redis       run a redis-server child on the host's port 6379 with the QMT-side stand-in\n"
         "  --qmt-redis-port PORT  the same on another port (0 = any free port)\n"
         "  --ib-peer         run the fake IB Gateway on the host's port 4001 (--ib-peer-port PORT: another "
         "port)\n"
         "  --mysql           run a throwaway MariaDB on the host's port 3306 (--mysql-port PORT: another "
         "port)\n"
         "  --tls             serve gRPC and websockets over TLS with a certificate made at start, signed "
         "by\n"
         "                    a CA made at start; prints \"tls_ca FILE\" (the CA to trust)\n"
         "  --tls-ca FILE     where to write the CA (default: a new folder under /tmp)\n"
         "  --tls-name NAME   a name the certificate is for instead of the host and \"localhost\" "
         "(repeatable)\n"
         "  --operator-key-file FILE  the operator's credential for writing shared data: read from FILE,\n"
         "                    or made and written there (mode 0600) when FILE is missing or empty;\n"
         "                    without it one is made in a new folder under /tmp; prints \"operator_key "
         "FILE\"\n"
         "  --control         for tests: answer questions about the services on stdin (never a\n"
         "                    terminal), one line each, on stdout; stdin's end stops the sandbox\n";
}

// The user's own folder for what a sandbox keeps between runs.
std::string DefaultStateDir() {
  // Only an absolute path is taken; a relative or unset value falls through to HOME, and then to
  // the temporary directory. XDG_STATE_HOME=/srv/st gives /srv/st/quorvel-sandbox.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return std::string(state) + "/quorvel-sandbox";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/state/quorvel-sandbox";
  // The user id in the name keeps users of a shared temporary directory apart.
  return (std::filesystem::temp_directory_path() / ("quorvel-sandbox-" + std::to_string(::getuid())))
      .string();
}

// A loopback address literal; a name is not one, whatever its text.
bool IsLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The key in `path` (its first line), or a new one written there readable by
// its owner alone; empty with `error` set when neither works.
std::string OperatorKeyFrom(const std::string& path, const std::string& fresh, std::string& error) {
  {
    // The inner block closes the reading stream before the same path is opened for writing.
    std::ifstream in(path);
    std::string line;
    // Trailing spaces and a carriage return are dropped, so a key saved with Windows line ends
    // still matches. If nothing is left, the file counts as empty and a new key replaces its
    // content.
    if (in && std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) return line;
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write the operator key file " + path;
    return {};
  }
  const std::string text = fresh + "\n";
  // A short write counts as failure, since a cut-off key in the file would not match the one the
  // services use.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::fchmod(fd, 0600);
  ::close(fd);
  if (!written) {
    error = "cannot write the operator key file " + path;
    return {};
  }
  return fresh;
}

}  // namespace

#ifdef QUORVEL_SANDBOX_IB
// The fake IB Gateway, knowing the world's symbols as its contracts (any other is answered with
// IB's error 200); says where it listens.
bool StartIbPeer(sandbox::ib::IbPeer& peer, int port, sandbox::Sandbox& world, const std::string& host) {
  if (auto started = peer.Start(port, host); !started) {
    std::cerr << "quorvel-sandbox: " << started.message() << "\n";
    return false;
  }
  std::set<std::string> known;
  for (const auto& symbol : world.demo().market_symbols) known.insert(symbol.symbol());
  peer.SetKnownSymbols(std::move(known));
  // Prints the peer's own port and not the requested one, because a request for 0 is settled only
  // once it listens.
  std::cout << sandbox::ib::kIbPeerServiceName << " " << host << ":" << peer.port() << "\n";
  return true;
}
#endif

// What the command line asks for.
struct ProgramArgs {
  sandbox::SandboxOptions options;
  // Port 0 is a real request for any free port, so absence needs a value of its own; main tests
  // these port fields with >= 0.
  int qmt_redis_port = -1;  // -1: no QMT Redis road
  std::string model_key = "sandbox-model-key";
  std::string model_script;
  int ib_peer_port = -1;  // -1: no fake IB Gateway
  int mysql_port = -1;    // -1: no MariaDB
  // Owns the clock that options.clock points to with a raw pointer, so ProgramArgs has to outlive
  // the Sandbox. In main it is declared first and so destroyed later.
  std::unique_ptr<zov::ShiftedClock> shifted_clock;
  bool tls = false;
  // Empty until --tls-ca names a file or PrepareTls makes one; main prints the final path.
  std::string tls_ca;
  std::vector<std::string> tls_names;
  std::string operator_key_file;
  bool control = false;
};

// Reads the command line into `args`; -1 to go on, else the exit code.
// One "--port NAME=PORT" into ports; false, with the reason on stderr, when it is not one.
bool ReadPortSpec(const std::string& spec, std::map<std::string, int>& ports) {
  const auto eq = spec.find('=');
  int port = -1;
  try {
    // stoi throws on text that does not start with a number and on one too large for int. Both end
    // as -1 and share the range check below: "catalog=x" and "catalog=70000" get the same message,
    // while "catalog=0" is accepted as any free port.
    if (eq != std::string::npos) port = std::stoi(spec.substr(eq + 1));
  } catch (...) {
    port = -1;
  }
  if (eq == std::string::npos || port < 0 || port > 65535) {
    std::cerr << "quorvel-sandbox: bad --port \"" << spec << "\", expected NAME=PORT\n";
    return false;
  }
  // When a name is given twice, the later port wins.
  ports[spec.substr(0, eq)] = port;
  return true;
}

// Goes through argv once, left to right, so a repeated option takes its last value. Bad input ends
// with code 2, either returned from here or through std::exit inside the two lambdas, which have
// no way to return from this function. No service or thread of the sandbox exists yet, so there is
// nothing to stop on those paths.
int ReadArguments(int argc, char** argv, ProgramArgs& args) {
  auto& options = args.options;
  // Started strategies run in the strategy runner beside this program (the terminal's engine).
  options.strategy_center.runner_program = sandbox::RunnerBesideProgram();
  auto& qmt_redis_port = args.qmt_redis_port;
  auto& model_key = args.model_key;
  auto& model_script = args.model_script;
  auto& ib_peer_port = args.ib_peer_port;
  auto& mysql_port = args.mysql_port;
  auto& shifted_clock = args.shifted_clock;
  bool keep_state = false;
  auto& tls = args.tls;
  auto& tls_ca = args.tls_ca;
  auto& tls_names = args.tls_names;
  auto read_port = [](const std::string& value, const char* what) {
    const int port = std::atoi(value.c_str());
    // atoi gives 0 for text that is no number, so 0 counts only when the text is exactly "0":
    // "abc" is refused, "0" means any free port.
    if (port < 0 || port > 65535 || (port == 0 && value != "0")) {
      std::cerr << "quorvel-sandbox: bad " << what << " \"" << value << "\"\n";
      std::exit(2);
    }
    return port;
  };
  for (int idx = 1; idx < argc; ++idx) {
    const std::string arg = argv[idx];
    auto next = [&](const char* what) -> std::string {
      if (idx + 1 >= argc) {
        std::cerr << "quorvel-sandbox: " << arg << " needs " << what << "\n";
        std::exit(2);
      }
      // Moving idx here makes the loop step over the value, so it is not read as an option of its
      // own.
      return argv[++idx];
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else if (arg == "--data") {
      options.data_dir = next("a folder");
    } else if (arg == "--host") {
      options.host = next("an address");
      // The check takes address literals only, so "--host localhost" is refused as well.
      if (!IsLoopback(options.host)) {
        std::cerr << "quorvel-sandbox: refusing to listen on " << options.host
                  << ": loopback addresses only\n";
        return 2;
      }
    } else if (arg == "--port") {
      if (!ReadPortSpec(next("NAME=PORT"), options.ports)) return 2;
    } else if (arg == "--clock") {
      const std::string value = next("an exchange time");
      const int64_t start = zov::ParseExchangeDateTime(value);
      // The full form "YYYY-MM-DD HH:MM:SS" has 19 characters, so a shorter text is refused even
      // if the parser accepts it.
      if (start <= 0 || value.size() < 19) {
        std::cerr << "quorvel-sandbox: bad --clock \"" << value << "\", expected \"YYYY-MM-DD HH:MM:SS\"\n";
        return 2;
      }
      shifted_clock = std::make_unique<zov::ShiftedClock>(start * 1000);
      options.clock = shifted_clock.get();
    } else if (arg == "--first-investor-id") {
      const std::string value = next("an id");
      options.first_investor_id = std::atoi(value.c_str());
      // The caller keeps its runs apart by its own investor ids.
      options.keep_investor_ids = false;
      // atoi turns a non-number into 0, which the lower bound refuses along with negative ids.
      if (options.first_investor_id < 1 || options.first_investor_id > 2000000000) {
        std::cerr << "quorvel-sandbox: bad --first-investor-id \"" << value << "\"\n";
        return 2;
      }
    } else if (arg == "--state") {
      // The folder is optional: the next argument is one unless it is an option.
      keep_state = true;
      // In "--state --tls" the next argument starts with a dash, so it is left for the loop and
      // the default folder is chosen after it. In "--state /srv/st" it is consumed as the folder.
      if (idx + 1 < argc && argv[idx + 1][0] != '-') options.state_dir = argv[++idx];
    } else if (arg == "--no-state") {
      keep_state = false;
    } else if (arg == "--model-key") {
      model_key = next("a key");
    } else if (arg == "--model-script") {
      model_script = next("a file");
    } else if (arg == "--qmt-redis") {
      qmt_redis_port = 6379;
    } else if (arg == "--qmt-redis-port") {
      qmt_redis_port = read_port(next("a port"), "--qmt-redis-port");
    } else if (arg == "--ib-peer") {
      ib_peer_port = sandbox::ib::kIbPeerDefaultPort;
    } else if (arg == "--ib-peer-port") {
      ib_peer_port = read_port(next("a port"), "--ib-peer-port");
    } else if (arg == "--mysql") {
      mysql_port = 3306;
    } else if (arg == "--mysql-port") {
      mysql_port = read_port(next("a port"), "--mysql-port");
    } else if (arg == "--tls") {
      tls = true;
    } else if (arg == "--tls-ca") {
      tls_ca = next("a file");
      // Naming a CA file or a certificate name makes sense only with TLS, so either option turns
      // it on without --tls.
      tls = true;
    } else if (arg == "--tls-name") {
      tls_names.push_back(next("a name"));
      tls = true;
    } else if (arg == "--operator-key-file") {
      args.operator_key_file = next("a file");
    } else if (arg == "--control") {
      // Only the process holding the pipe may ask: a terminal is anyone's.
      if (::isatty(STDIN_FILENO)) {
        std::cerr
            << "quorvel-sandbox: --control reads a pipe from the program that started it, not a terminal\n";
        return 2;
      }
      args.control = true;
    } else {
      std::cerr << "quorvel-sandbox: unknown argument \"" << arg << "\"\n";
      PrintUsage();
      return 2;
    }
  }
  // Settled after the loop because --state and --no-state may both appear and the last one
  // decides. An empty state_dir is what stands for keeping nothing, so a folder given earlier has
  // to be cleared when --no-state follows it.
  if (!keep_state) {
    options.state_dir.clear();
  } else if (options.state_dir.empty()) {
    options.state_dir = DefaultStateDir();
  }
  return -1;
}

// The folders made at start for the CA and the key, gone at stop.
void RemoveMadeFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::error_code ignored;
    // An empty entry means no folder was made, as when the user named the file; that file stays.
    // The error_code overload keeps a failed removal from throwing during the stop.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
}

// Reads or makes the operator's key into `args.options`; `made_folder` is the
// folder made for it when no file was named (removed at stop).
bool PrepareOperatorKey(ProgramArgs& args, std::string& made_folder) {
  // A reference, so that a path made up here goes back into args and main can print it.
  std::string& key_file = args.operator_key_file;
  if (key_file.empty()) {
    std::string folder = (std::filesystem::temp_directory_path() / "quorvel-sandbox-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself and creates the folder for the owner alone,
    // which is why it needs the writable data() and why the name is read only afterwards.
    if (!mkdtemp(folder.data())) {
      std::cerr << "quorvel-sandbox: cannot make a folder for the operator key\n";
      return false;
    }
    made_folder = folder;
    key_file = folder + "/operator.key";
  }
  // This throwaway state serves only to generate a candidate key. OperatorKeyFrom drops the
  // candidate when the file already holds a key, so a named file gives the same key from run to
  // run.
  sandbox::SandboxState fresh;
  std::string error;
  args.options.operator_key = OperatorKeyFrom(key_file, fresh.EnsureOperatorKey(), error);
  if (args.options.operator_key.empty()) {
    std::cerr << "quorvel-sandbox: " << error << "\n";
    return false;
  }
  return true;
}

// The sandbox's own certificate, and its CA file written before any service
// listens, so a client that sees "ready" can read it; false on failure, said.
bool PrepareTls(ProgramArgs& args, std::string& made_ca_folder) {
  if (!args.tls) return true;
  auto& tls_names = args.tls_names;
  auto& tls_ca = args.tls_ca;
  if (tls_names.empty()) tls_names = {args.options.host, "localhost"};
  auto identity = sandbox::MakeTlsIdentity(tls_names);
  if (!identity) {
    std::cerr << "quorvel-sandbox: " << identity.message() << "\n";
    return false;
  }
  if (tls_ca.empty()) {
    std::string folder = (std::filesystem::temp_directory_path() / "quorvel-sandbox-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
      std::cerr << "quorvel-sandbox: cannot make a folder for the CA file\n";
      return false;
    }
    made_ca_folder = folder;
    tls_ca = folder + "/ca.pem";
  }
  if (auto written = sandbox::WriteCaFile(*identity, tls_ca); !written) {
    std::cerr << "quorvel-sandbox: " << written.message() << "\n";
    return false;
  }
  // Moves the identity out, so this comes after the CA file has been written from it. It also has
  // to happen before the world starts, since it sets what the services serve with.
  sandbox::SetServingTls(std::move(identity).value());
  return true;
}

#ifdef QUORVEL_SANDBOX_QMT
// The QMT stand-in on a Redis server of its own, trading at the sandbox's
// market; false on failure, said.
bool StartQmtStandIn(sandbox::qmt::RedisServerChild& qmt_redis,
                     std::unique_ptr<sandbox::qmt::QmtStandIn>& qmt_stand_in, sandbox::Sandbox& world,
                     const sandbox::LiveServices& live, int qmt_redis_port, const std::string& host) {
  if (auto started = qmt_redis.Start(qmt_redis_port, "", host); !started) {
    std::cerr << "quorvel-sandbox: " << started.message() << "\n";
    return false;
  }
  sandbox::qmt::StandInOptions qmt_options;
  qmt_options.host = qmt_redis.host();
  for (const auto& stock : world.demo().stocks) {
    // "sh600000" -> "600000.SH": the stand-in knows the sandbox's own stocks only.
    const std::string& symbol = stock.symbol();
    // Only the eight-character form, two market letters and six more characters, can be cut this
    // way; symbols of other lengths are left out of the known codes.
    if (symbol.size() == 8) {
      const std::string market = zov::AsciiUpper(symbol.substr(0, 2));
      qmt_options.codes.insert(symbol.substr(2) + "." + market);
    }
  }
  qmt_options.port = qmt_redis.port();
  // The stand-in trades at the sandbox's own market: "600000.SH" -> "sh600000".
  qmt_options.market = [board = live.board](const std::string& code) {
    const auto dot = code.find('.');
    if (dot == std::string::npos) return 0.0;
    const std::string symbol = zov::AsciiLower(code.substr(dot + 1) + code.substr(0, dot));
    return board->Quote(symbol).last;
  };
  qmt_stand_in = std::make_unique<sandbox::qmt::QmtStandIn>(qmt_options);
  if (auto started = qmt_stand_in->Start(); !started) {
    std::cerr << "quorvel-sandbox: " << started.message() << "\n";
    return false;
  }
  std::cout << "qmt_redis " << host << ":" << qmt_redis.port() << "\n";
  return true;
}
#endif

// The order of the steps carries the design: arguments, then blocked signals, then the certificate
// and operator key, then the services, then the optional extras, and "ready" last. The stop goes
// the other way, from the control channel through the extras to the world and the temporary
// folders. Code 2 stands for a bad command line or model script, 1 for a failed start.
int main(int argc, char** argv) {
  {
    // The console the program had, behind the same folding of repeats as every program.
    zov::ProgramLogOptions log_options;
    log_options.sinks = spdlog::default_logger()->sinks();
    log_options.pattern = "%+";
    zov::SetUpProgramLog(log_options);
  }
  ProgramArgs args;
  // -1 means go on; --help gives 0 and bad input 2, and both end the program here.
  if (const int code = ReadArguments(argc, argv, args); code >= 0) return code;
  auto& options = args.options;
  auto& qmt_redis_port = args.qmt_redis_port;
  auto& model_key = args.model_key;
  auto& model_script = args.model_script;
  auto& ib_peer_port = args.ib_peer_port;
  auto& mysql_port = args.mysql_port;
  const auto& tls = args.tls;
  const auto& tls_ca = args.tls_ca;

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // New threads inherit this mask. A thread started earlier would leave the signals open, and
  // their default action would end the process with no cleanup.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::string made_ca_folder;
  if (!PrepareTls(args, made_ca_folder)) return 1;

  std::string made_key_folder;  // the operator's key: never built in, never printed
  if (!PrepareOperatorKey(args, made_key_folder)) return 1;
  // The options have to be complete by now, with the operator key filled in by PrepareOperatorKey
  // and the clock by ReadArguments.
  sandbox::Sandbox world(options);
  const auto live = sandbox::AddLiveServices(world);
  sandbox::AddCtpFront(world, live);
#ifdef QUORVEL_SANDBOX_AGENT
  sandbox::ModelServiceOptions model_options;
  model_options.key = model_key;
  if (!model_script.empty()) {
    std::ifstream in(model_script);
    // With exceptions off, a parse error gives a discarded value that is not an array. A file that
    // cannot be opened, broken JSON and a JSON object therefore all end in the same message.
    const auto steps = nlohmann::json::parse(in, nullptr, false);
    if (!steps.is_array()) {
      std::cerr << "quorvel-sandbox: --model-script \"" << model_script << "\" is not a JSON array\n";
      return 2;
    }
    model_options.script.assign(steps.begin(), steps.end());
  }
  sandbox::AddModelService(world, model_options);  // loopback agent model service, not in the catalogue
#endif
  // Services log from their own threads: the stamp takes no shared buffer.
  world.log().SetSink([](const std::string& line) {
    const std::string stamp = zov::FormatLocalTime(std::time(nullptr), "%H:%M:%S");
    std::fprintf(stderr, "%s %s\n", stamp.c_str(), line.c_str());
  });
  if (auto started = world.Start(); !started) {
    std::cerr << "quorvel-sandbox: " << started.message() << "\n";
    return 1;
  }
  // Addresses are printed only after Start, when a service asked for port 0 has its real one.
  for (auto* service : world.Services()) {
    std::cout << service->Name() << " " << service->Address(options.host) << "\n";
  }
  if (tls) std::cout << "tls_ca " << tls_ca << "\n";
  std::cout << "operator_key " << args.operator_key_file << "\n";
#ifdef QUORVEL_SANDBOX_QMT
  sandbox::qmt::RedisServerChild qmt_redis;
  std::unique_ptr<sandbox::qmt::QmtStandIn> qmt_stand_in;
  if (qmt_redis_port >= 0 &&
      !StartQmtStandIn(qmt_redis, qmt_stand_in, world, live, qmt_redis_port, options.host)) {
    // The services are already running here, so each failure from this point on stops the world
    // before it returns.
    world.Stop();
    return 1;
  }
#endif
#ifdef QUORVEL_SANDBOX_IB
  // Both objects exist whether or not they were asked for, and both get Stop at the end, so Stop
  // has to cope with one that never started.
  sandbox::ib::IbPeer ib_peer;
  sandbox::ib::MariaDbServer mysql;
  if (ib_peer_port >= 0 && !StartIbPeer(ib_peer, ib_peer_port, world, options.host)) {
    world.Stop();
    return 1;
  }
  if (mysql_port >= 0) {
    sandbox::ib::MariaDbOptions mysql_options;
    mysql_options.host = options.host;
    mysql_options.port = mysql_port;
    if (auto started = mysql.Start(mysql_options); !started) {
      std::cerr << "quorvel-sandbox: " << started.message() << "\n";
      world.Stop();
      return 1;
    }
    std::cout << "mysql " << options.host << ":" << mysql.port() << "\n";
  }
#endif
  std::shared_ptr<sandbox::StdinControl> control;
  if (args.control) {
    // The control holds references to world and live, so it is created after them, and its reader
    // starts only when the services and extras are up.
    control = std::make_shared<sandbox::StdinControl>(world, live, options.host);
    control->Start();
  }
  // endl flushes the address lines written above with plain newlines too, so a program reading the
  // pipe has them all once it sees "ready".
  std::cout << "ready" << std::endl;

  int signal_number = 0;
  // Ctrl-C, a SIGTERM from outside and the one sent at the end of the control's stdin all arrive
  // here. The signals stay blocked afterwards, so a second Ctrl-C does not cut the stop short.
  sigwait(&stop_signals, &signal_number);
  std::cerr << "quorvel-sandbox: stopping on " << strsignal(signal_number) << "\n";
  // Closed first, so no new command reaches a service that is being stopped.
  if (control) control->Close();
#ifdef QUORVEL_SANDBOX_IB
  ib_peer.Stop();
  mysql.Stop();
#endif
#ifdef QUORVEL_SANDBOX_QMT
  qmt_stand_in.reset();
  qmt_redis.Stop();
#endif
  world.Stop();
  // Done last, since the CA and key files may be read while the services run. Only folders made by
  // this run are listed; files the user named stay for the next one.
  RemoveMadeFolders({made_key_folder, made_ca_folder});
  return 0;
}
