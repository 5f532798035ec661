#pragma once
// The live services in one call: the message centre, the two quote feeds
// (one per quote port the login dialog offers), the trading centre with its
// order channel for gateways, and the update feed, all on the world's state,
// channel bus and log, sharing one quote board and one trading engine.
//
//   sandbox::Sandbox world(sandbox::SandboxOptions::ForTests());
//   auto live = sandbox::AddLiveServices(world);
//   ASSERT_TRUE(world.Start().ok());
//   live.board->SetPrice("sh600000", 9.5);

#include <map>
#include <memory>
#include <string>

#include "sandbox/sandbox.h"
#include "sandbox/services/address_lookup/address_lookup_service.h"
#include "sandbox/services/message_center/message_center_service.h"
#include "sandbox/services/quote_feed/quote_board.h"
#include "sandbox/services/quote_feed/quote_feed_service.h"
#include "sandbox/services/trading_center/order_channel_service.h"
#include "sandbox/services/trading_center/trading_center_service.h"
#include "sandbox/services/trading_center/trading_engine.h"
#include "sandbox/services/update_feed/update_feed_service.h"

namespace sandbox {

struct LiveServicesOptions {
  MessageCenterOptions message_center;
  QuoteFeedOptions quote_feed;  // the second feed copies it under the name "quote_feed_2"
  TradingEngineOptions trading;
  UpdateFeedOptions update_feed;
  // The order channel's heartbeat (ping period, deadline of a silent gateway).
  int order_channel_heartbeat_ms = OrderChannelService::kHeartbeatIntervalMs;
  int order_channel_deadline_ms = OrderChannelService::kHeartbeatDeadlineMs;
};

struct LiveServices {
  std::shared_ptr<QuoteBoard> board;
  std::shared_ptr<TradingEngine> engine;
  MessageCenterService* message_center = nullptr;
  QuoteFeedService* quote_feed = nullptr;
  QuoteFeedService* quote_feed_2 = nullptr;
  TradingCenterService* trading_center = nullptr;
  OrderChannelService* order_channel = nullptr;
  UpdateFeedService* update_feed = nullptr;
  AddressLookupService* address_lookup = nullptr;  // port 9580
};

// Fixed ports by service name: message_center 8601, quote_feed 9080,
// quote_feed_2 9180, trading_center 8310, strategy_router 8088, update_feed 18090.
const std::map<std::string, int>& LiveServicePorts();

// Adds the services to `world`, which must not have started yet; they start
// and stop with it. The world owns them; the pointers live as long as it does.
LiveServices AddLiveServices(Sandbox& world, LiveServicesOptions options = {});

}  // namespace sandbox
