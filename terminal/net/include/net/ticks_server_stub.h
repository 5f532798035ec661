#pragma once
// The tick server's stub as the history readers use it. The library parses a
// reply whole before anyone can look at it, and a 60 MB reply of tiny ticks
// parses into 800 MB of messages; this stub takes the reply as bytes, counts
// its entries there and refuses a reply of more than its request can bring
// (RESOURCE_EXHAUSTED, the peer and the count in the text) before any entry
// is built.

#include <memory>
#include <string>

#include "ticks.grpc.pb.h"

namespace quorvel::net {

// Over `channel` (a large-message channel); `peer` names the server in the
// refusals ("host:port").
std::unique_ptr<ticks::Ticks::StubInterface> NewTicksServerStub(std::shared_ptr<grpc::Channel> channel,
                                                                std::string peer);
// Over a new large-message channel to `address`.
std::unique_ptr<ticks::Ticks::StubInterface> NewTicksServerStub(const std::string& address);

}  // namespace quorvel::net
