#!/usr/bin/env python3
"""MT5 bridge: the mt5-varnel gateway's child process.

Reads one JSON command per line on standard input and answers with lines on
standard output; lines starting with "@MT5:" carry one JSON message (status,
snapshot, tick, order_status), anything else is a log line.

    python3 -u mt5_bridge.py --config mt5-gateway.yml --interval 2

Orders carry "<start tag>#<external id>.<strategy id>.<order id>" as their
broker comment (the tag comes from QUORVEL_MT5_START_TAG; the strategy order
is left out when the comment would pass MT5's 31 characters), so a restarted
bridge first reports again what its predecessor placed under the same tag,
with the strategy order a gateway without its journal takes it back by, and
never places an external id twice.
"""

import argparse
import json
import os
import queue
import re
import sys
import threading
import time

import yaml

try:
    import MetaTrader5 as mt5
except ImportError as error:  # reported like any other start failure
    print("[bridge] MetaTrader5 模块不可用: %s" % error, flush=True)
    sys.exit(2)


# MT5 keeps at most this many characters of an order's comment.
COMMENT_LIMIT = 31


def remark_ids(remark):
    """The strategy order a router order's remark names ("strategy_id=5001, order_id=7"); zeros without one."""
    found = re.fullmatch(r"strategy_id=(\d+), order_id=(\d+)", remark) if isinstance(remark, str) else None
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


def emit(message):
    print("@MT5:" + json.dumps(message, ensure_ascii=False, separators=(",", ":")), flush=True)


def log(text):
    print("[bridge] " + text, flush=True)


def read_config(path):
    with open(path, encoding="utf-8") as handle:
        root = yaml.safe_load(handle) or {}
    section = root.get("mt5") if isinstance(root, dict) else None
    return section if isinstance(section, dict) else {}


_ORDER_WORDS = {"placed": "Pending", "started": "Pending", "partial": "Partial", "filled": "Filled",
                "canceled": "Canceled", "cancelled": "Canceled", "rejected": "Rejected", "expired": "Expired"}


def _time_text(value):
    """Broker times are epoch seconds; the window shows local date and time."""
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(value))
    return value


class Bridge:
    def __init__(self, config, interval):
        self.config = config
        self.interval = max(float(interval), 0.2)
        self.tag = os.environ.get("QUORVEL_MT5_START_TAG", "manual")
        self.symbols = [str(s) for s in config.get("symbols") or [] if s]
        self.placed = {}       # external id -> order ticket, under this tag
        self.resting = {}      # resting order ticket -> external id
        self.orders_of = {}    # external id -> (strategy id, order id), as the comment carries them
        self.commands = queue.Queue()
        # Set once standard input ends or asks to shut down, so a bridge still
        # waiting for its broker stops at once instead of after its next try.
        self.stopping = threading.Event()
        self.connected = False

    # ---- broker ----

    def connect(self):
        ok = mt5.initialize(login=int(self.config.get("login") or 0), password=str(self.config.get("password") or ""),
                            server=str(self.config.get("server") or ""), path=str(self.config.get("terminal_path") or ""),
                            timeout=int(self.config.get("timeout_ms") or 60000))
        if not ok:
            code, text = mt5.last_error()
            emit({"type": "status", "state": "disconnected", "detail": "initialize failed: %s %s" % (code, text)})
            return False
        self.connected = True
        allowed = mt5.trade_allowed()
        emit({"type": "status", "state": "connected",
              "detail": "login=%s trade_allowed=%s" % (self.config.get("login"), "True" if allowed else "False")})
        return True

    def comment(self, external_id, strategy_id=0, order_id=0):
        short = "%s#%d" % (self.tag, external_id)
        if strategy_id > 0 and order_id > 0:
            full = "%s.%d.%d" % (short, strategy_id, order_id)
            if len(full) <= COMMENT_LIMIT:
                return full
        return short

    def ids_of(self, comment):
        """(external id, strategy id, order id) of a comment under this tag; None when not ours."""
        prefix = self.tag + "#"
        if not isinstance(comment, str) or not comment.startswith(prefix):
            return None
        parts = comment[len(prefix):].split(".")
        try:
            numbers = [int(part) for part in parts]
        except ValueError:
            return None
        if len(numbers) == 3:
            return numbers[0], numbers[1], numbers[2]
        if len(numbers) == 1:
            return numbers[0], 0, 0
        return None

    def external_id_of(self, comment):
        ids = self.ids_of(comment)
        return ids[0] if ids else None

    def note_order(self, external_id, comment):
        ids = self.ids_of(comment)
        if ids and ids[0] == external_id and ids[1] > 0:
            self.orders_of[external_id] = (ids[1], ids[2])

    def report_earlier(self):
        """What an earlier bridge of this start placed: one final or resting state per order."""
        filled = {}
        for deal in mt5.deals_today():
            external_id = self.external_id_of(deal.get("comment"))
            if external_id is not None and deal["order"] not in [d["order"] for d in filled.values()]:
                filled.setdefault(external_id, deal)
        for external_id, deal in sorted(filled.items()):
            self.placed[external_id] = deal["order"]
            self.note_order(external_id, deal.get("comment"))
            self.order_status(external_id, "Filled", deal["order"], deal["symbol"], deal["direction"],
                              deal["volume"], deal["volume"], deal["price"])
        for order in mt5.orders():
            external_id = self.external_id_of(order.get("comment"))
            if external_id is None or external_id in filled:
                continue
            self.placed[external_id] = order["ticket"]
            self.resting[order["ticket"]] = external_id
            self.note_order(external_id, order.get("comment"))
            self.order_status(external_id, "Submitted", order["ticket"], order["symbol"], order["direction"],
                              order["volume"], 0.0, order["price"])

    def order_status(self, external_id, status, ticket, symbol, direction, quantity, filled, price, error=""):
        message = {"type": "order_status", "external_id": external_id, "status": status,
                   "qmt_order_id": str(ticket) if ticket else "", "symbol": symbol, "direction": direction,
                   "quantity": quantity, "filled_qty": filled, "price": price, "error": error}
        if external_id in self.orders_of:
            message["strategy_id"], message["order_id"] = self.orders_of[external_id]
        emit(message)

    def snapshot(self):
        account = mt5.account()
        orders = mt5.orders()
        for order in orders:
            # The gateway's words for an order's state; a resting order is pending.
            order["status"] = _ORDER_WORDS.get(str(order.get("status", "")).lower(), order.get("status", ""))
        deals = mt5.deals_today()
        for row in orders + deals:
            row["time"] = _time_text(row.get("time"))
        emit({"type": "snapshot", "trade_allowed": account["trade_allowed"], "account": [account],
              "positions": mt5.positions(), "orders": orders, "deals": deals})

    def ticks(self):
        for symbol in self.symbols:
            quote = mt5.quote(symbol)
            if quote:
                emit({"type": "tick", "symbol": symbol, "bid": quote["bid"], "ask": quote["ask"], "last": quote["last"]})

    def watch_resting(self):
        """Reports resting orders that have filled since the last look."""
        if not self.resting:
            return
        open_tickets = {order["ticket"] for order in mt5.orders()}
        for ticket, external_id in list(self.resting.items()):
            if ticket in open_tickets:
                continue
            del self.resting[ticket]
            for deal in mt5.deals_today():
                if deal["order"] == ticket:
                    self.order_status(external_id, "Filled", ticket, deal["symbol"], deal["direction"],
                                      deal["volume"], deal["volume"], deal["price"])
                    break

    # ---- commands ----

    def handle(self, command):
        action = command.get("action")
        if action in ("buy", "sell"):
            self.place(command, action)
        elif action == "cancel":
            self.cancel(command)
        elif action == "close":
            self.close(command)
        elif action == "cancel_all":
            for order in mt5.orders():
                mt5.cancel_order(order["ticket"])
            log("cancel_all done")
        elif action == "close_all":
            for position in mt5.positions():
                mt5.close_position(position["ticket"], 0.0)
            log("close_all done")
        elif action == "subscribe":
            for symbol in command.get("symbols") or []:
                if symbol not in self.symbols:
                    self.symbols.append(str(symbol))
        elif action == "refresh_snapshot":
            self.snapshot()
        elif action == "shutdown":
            return False
        else:
            log("unknown command: %s" % json.dumps(command, ensure_ascii=False))
        return True

    def place(self, command, side):
        external_id = int(command.get("external_id") or 0)
        symbol = str(command.get("symbol") or "")
        if "quantity" in command:  # router orders count hundredths of a lot
            volume = int(command.get("quantity") or 0) / 100.0
        else:
            volume = float(command.get("volume") or 0.0)
        order_type = "limit" if command.get("order_type") == "limit" else "market"
        price = float(command.get("price") or 0.0)
        if external_id > 0 and external_id in self.placed:
            log("external_id=%d 已下单，拒绝重复下单" % external_id)
            return
        strategy_id, order_id = remark_ids(command.get("remark"))
        comment = self.comment(external_id, strategy_id, order_id)
        if external_id > 0:
            self.note_order(external_id, comment)
        result = mt5.place_order(symbol, side, volume, order_type, price, comment)
        if result["retcode"] in (mt5.RET_DONE, mt5.RET_PLACED):
            ticket = result["order"]
            if external_id > 0:
                self.placed[external_id] = ticket
            if result["retcode"] == mt5.RET_PLACED:
                self.resting[ticket] = external_id
                self.order_status(external_id, "Submitted", ticket, symbol, side, volume, 0.0, price)
            else:
                self.order_status(external_id, "Filled", ticket, symbol, side, volume, volume, result["price"])
        else:
            self.order_status(external_id, "Rejected", 0, symbol, side, volume, 0.0, price, mt5.describe(result))

    def find_ticket(self, external_id):
        if external_id in self.placed:
            return self.placed[external_id]
        for order in mt5.orders():
            if self.external_id_of(order.get("comment")) == external_id:
                return order["ticket"]
        return None

    def cancel(self, command):
        external_id = int(command.get("external_id") or 0)
        ticket = command.get("qmt_order_id") or command.get("ticket")
        if not ticket:
            ticket = self.find_ticket(external_id)
            if ticket is None:
                # It never reached the broker: nothing can fill it any more.
                self.placed.setdefault(external_id, 0)
                self.order_status(external_id, "Canceled", 0, "", "", 0.0, 0.0, 0.0)
                return
        ticket = int(ticket)
        result = mt5.cancel_order(ticket)
        if result["retcode"] == mt5.RET_DONE:
            self.resting.pop(ticket, None)
            self.order_status(external_id, "Canceled", ticket, "", "", 0.0, 0.0, 0.0)
            return
        for deal in mt5.deals_today():  # already filled: its final state
            if deal["order"] == ticket:
                self.resting.pop(ticket, None)
                self.order_status(external_id, "Filled", ticket, deal["symbol"], deal["direction"], deal["volume"],
                                  deal["volume"], deal["price"])
                return
        self.order_status(external_id, "CancelFailed", ticket, "", "", 0.0, 0.0, 0.0, mt5.describe(result))

    def close(self, command):
        external_id = int(command.get("external_id") or 0)
        ticket = int(command.get("ticket") or 0)
        result = mt5.close_position(ticket, float(command.get("volume") or 0.0))
        if result["retcode"] == mt5.RET_DONE:
            self.order_status(external_id, "Filled", ticket, "", "", result["volume"], result["volume"],
                              result["price"])
        else:
            self.order_status(external_id, "Rejected", ticket, "", "", 0.0, 0.0, 0.0, mt5.describe(result))

    # ---- loop ----

    def read_stdin(self):
        for raw in sys.stdin:
            line = raw.strip()
            if not line:
                continue
            if self.is_shutdown(line):
                self.stopping.set()
            self.commands.put(line)
        self.stopping.set()
        self.commands.put(None)

    def is_shutdown(self, line):
        try:
            return self.parse(line).get("action") == "shutdown"
        except (ValueError, KeyError, TypeError, AttributeError):
            return False

    def parse(self, line):
        if line.startswith("{"):
            return json.loads(line)
        words = line.split()  # typed by hand: "buy EURUSD 0.01 [price]"
        if words and words[0] in ("buy", "sell") and len(words) >= 3:
            command = {"action": words[0], "symbol": words[1], "volume": float(words[2]), "external_id": 0}
            if len(words) >= 4:
                command.update({"order_type": "limit", "price": float(words[3])})
            return command
        return {"action": words[0]} if words else {}

    def run(self):
        # Commands are read from the start: those sent while the broker is not
        # there yet wait in the queue, and a stop is seen between two tries.
        threading.Thread(target=self.read_stdin, daemon=True).start()
        while not self.connect():
            if self.stopping.wait(self.interval):
                return 0
        self.report_earlier()
        self.snapshot()
        next_poll = time.monotonic() + self.interval
        while True:
            timeout = max(0.0, next_poll - time.monotonic())
            try:
                line = self.commands.get(timeout=timeout)
            except queue.Empty:
                line = ""
            if line is None:
                return 0
            if line:
                try:
                    if not self.handle(self.parse(line)):
                        return 0
                except (ValueError, KeyError, TypeError) as error:
                    log("bad command %r: %s" % (line, error))
            if time.monotonic() >= next_poll:
                self.watch_resting()
                self.ticks()
                self.snapshot()
                next_poll = time.monotonic() + self.interval


def main():
    parser = argparse.ArgumentParser(description="MT5 bridge of mt5-varnel")
    parser.add_argument("--config", required=True)
    parser.add_argument("--interval", type=float, default=2.0)
    args = parser.parse_args()
    try:
        config = read_config(args.config)
    except (OSError, yaml.YAMLError) as error:
        emit({"type": "status", "state": "disconnected", "detail": "config: %s" % error})
        return 2
    return Bridge(config, args.interval).run()


if __name__ == "__main__":
    sys.exit(main())
