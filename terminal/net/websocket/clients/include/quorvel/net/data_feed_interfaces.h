#pragma once
// The quote feed's request side (held by the strategy engine) and its
// receiver (implemented by the strategy engine). Receiver calls run on the
// feed's I/O thread; each reference is valid during the call only.

#include <string>
#include <vector>

#include "net/depth_quote.h"

namespace datafeed {
class DepthMarketPush;
class ChangePushStatus;
class KLineDataRsp;
}  // namespace datafeed

class IDataFeedReq {
 public:
  virtual ~IDataFeedReq() = default;
  // Replaces the whole subscription list; sent at once when logged in.
  virtual void SetSubscriptions(const std::vector<std::string>& symbols) = 0;
};

class IDataFeedSpi {
 public:
  virtual ~IDataFeedSpi() = default;
  virtual void OnDepthMarketPush(const datafeed::DepthMarketPush& quote) = 0;
  // A receiver that takes quotes read straight from their frames gets each
  // depth push the reader takes whole as OnDepthQuote, without a message;
  // the others, and every push for the rest, as OnDepthMarketPush.
  virtual bool TakesDepthQuotes() const { return false; }
  virtual void OnDepthQuote(const quorvel::net::DepthQuote& /*quote*/) {}
  virtual void OnChangePushStatus(const datafeed::ChangePushStatus& status) = 0;
  virtual void OnKLineDataRsp(const datafeed::KLineDataRsp& reply) = 0;
  // The frames the transport read together have all been delivered: a
  // receiver may gather the pushes before it and hand them on at once.
  virtual void OnFeedBatchEnd() {}
};
