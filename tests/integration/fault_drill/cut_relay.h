#pragma once
// A loopback relay in front of one service: it passes bytes both ways and, when told, holds
// back what the service answers and then cuts every connection, as a services process that
// took a call and died before its answer left. Connections after a cut pass again.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zov/result.h"

namespace drill {

class CutRelay {
 public:
  CutRelay() = default;
  ~CutRelay();
  CutRelay(const CutRelay&) = delete;
  CutRelay& operator=(const CutRelay&) = delete;

  // Listens on a free port of `host` and relays each connection to `upstream` ("host:port").
  zov::Status Start(const std::string& host, const std::string& upstream);
  // "host:port" the callers connect to.
  std::string Address() const { return address_; }
  // From now on nothing the service sends reaches the callers.
  void HoldAnswers();
  // Closes every connection, the held answers unsent; the relay passes bytes again.
  void Cut();

 private:
  struct Pair {
    int caller = -1;
    int service = -1;
  };
  void Run();
  void Wake();
  static void Close(Pair& pair);

  std::string address_;
  std::string upstream_host_;
  int upstream_port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> hold_{false};
  std::atomic<bool> cut_{false};
  std::atomic<bool> stop_{false};
  std::vector<Pair> pairs_;  // the relay's thread alone
  std::thread thread_;
};

}  // namespace drill
