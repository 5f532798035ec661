"""Fake MetaTrader 5 broker for the sandbox: the calls the MT5 bridge needs.

Pure Python, no terminal behind it. Each login keeps its state in one JSON
file, "<login>.json", in the folder named by QUORVEL_MT5_FAKE_DIR (default: a
folder in the system temp folder). A test writes a "scenario" into that file:

    {"scenario": {"prices": {"EURUSD": 1.085},   # pinned: bid = ask = last
                  "trade_allowed": false,        # algorithmic trading off (10027)
                  "password": "right",           # any other login password refused (-6)
                  "refuse_orders": "no money",   # every order refused (10019)
                  "exit_at_call": 7,             # the process ends as call 7 starts,
                  "exit_after_call": 8,          # ... or once call 8 has done its work,
                  "exit_after_order": 1,         # ... or once the first order is placed,
                  "exit_code": 3,
                  "hang_at_call": 9}}            # ... or hangs at call 9

Calls are counted in the state file, so a restarted process goes on counting.
The file is read again only when another process changed it, and written only
when a call changed the account (or a call-counting scenario needs the count):
a broker call stays cheap as the day's deals grow.
An order whose margin (1,000 a lot) exceeds the free margin is refused (10019).
Quotes start from the sandbox's forex pairs and move a little each minute.
"""

import json
import math
import os
import random
import tempfile
import time

RET_DONE = 10009
RET_PLACED = 10008
RET_REJECT = 10006
RET_INVALID = 10013
RET_NO_MONEY = 10019
RET_ALGO_OFF = 10027
RET_NOT_FOUND = 10036

_TEXTS = {
    RET_DONE: "Request completed",
    RET_PLACED: "Order placed",
    RET_REJECT: "Request rejected",
    RET_INVALID: "Invalid request",
    RET_NO_MONEY: "No money",
    RET_ALGO_OFF: "AutoTrading disabled by client",
    RET_NOT_FOUND: "Order or position not found",
}

_FALLBACK_PAIRS = {"EURUSD": (1.08, 5), "GBPUSD": (1.27, 5), "USDJPY": (150.0, 3), "XAUUSD": (2650.0, 2)}

_session = {"login": None, "server": "", "error": (1, "not initialised")}
# The state as this process last read or wrote it, with the file's stamp then.
_cache = {"path": None, "stamp": None, "state": None}
_CALL_SCENARIOS = ("exit_at_call", "exit_after_call", "hang_at_call")


def _state_dir():
    folder = os.environ.get("QUORVEL_MT5_FAKE_DIR") or os.path.join(tempfile.gettempdir(), "quorvel-mt5-fake")
    os.makedirs(folder, exist_ok=True)
    return folder


def _state_path():
    return os.path.join(_state_dir(), "%s.json" % _session["login"])


def _stamp(path):
    try:
        info = os.stat(path)
    except OSError:
        return None
    return (info.st_ino, info.st_mtime_ns, info.st_size)


def _load():
    path = _state_path()
    stamp = _stamp(path)
    if stamp is not None and _cache["path"] == path and _cache["stamp"] == stamp:
        return _cache["state"]
    try:
        with open(path, encoding="utf-8") as handle:
            state = json.load(handle)
    except (OSError, ValueError):
        state = {}
    state.setdefault("balance", 100000.0)
    state.setdefault("next_ticket", 100001)
    state.setdefault("positions", [])
    state.setdefault("orders", [])
    state.setdefault("deals", [])
    state.setdefault("calls", 0)
    state.setdefault("scenario", {})
    _cache.update({"path": path, "stamp": stamp, "state": state})
    return state


def _save(state, changed=True):
    if changed or any(key in state["scenario"] for key in _CALL_SCENARIOS):
        _write(state)
    scenario = state["scenario"]
    if scenario.get("exit_after_call") == state["calls"]:
        os._exit(int(scenario.get("exit_code", 1)))


def _write(state):
    path = _state_path()
    temp = path + ".tmp%d" % os.getpid()
    with open(temp, "w", encoding="utf-8") as handle:
        handle.write(json.dumps(state, ensure_ascii=False, separators=(",", ":")))
    os.replace(temp, path)
    _cache.update({"path": path, "stamp": _stamp(path), "state": state})


def _pairs():
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [os.environ.get("QUORVEL_SANDBOX_DATA", ""),
                  os.path.join(here, "..", "..", "sandbox-data"),
                  os.path.join(here, "..", "..", "data")]
    for folder in candidates:
        path = os.path.join(folder, "market_symbols.json") if folder else ""
        if path and os.path.isfile(path):
            try:
                with open(path, encoding="utf-8") as handle:
                    rows = json.load(handle).get("symbols", [])
                pairs = {row["symbol"]: (float(row["price"]), int(row.get("decimal", 5)))
                         for row in rows if row.get("market") == 30001}
                if pairs:
                    return pairs
            except (OSError, ValueError, KeyError):
                pass
    return dict(_FALLBACK_PAIRS)


_PAIRS = _pairs()


def _call(state):
    """Counts one broker call and acts out the scenario's end or hang."""
    state["calls"] += 1
    scenario = state["scenario"]
    if any(key in scenario for key in _CALL_SCENARIOS):
        _write(state)
    if scenario.get("exit_at_call") == state["calls"]:
        os._exit(int(scenario.get("exit_code", 1)))
    if scenario.get("hang_at_call") == state["calls"]:
        while True:
            time.sleep(3600)


def _result(code, **fields):
    fields.update({"retcode": code, "comment": _TEXTS.get(code, "")})
    return fields


def _quote(state, symbol):
    pinned = state["scenario"].get("prices", {}).get(symbol)
    if pinned is not None:
        price = float(pinned)
        return {"symbol": symbol, "bid": price, "ask": price, "last": price, "time": int(time.time())}
    if symbol not in _PAIRS:
        return None
    base, digits = _PAIRS[symbol]
    minute = int(time.time() // 60)
    seeded = random.Random("%s:%d" % (symbol, minute))
    mid = base * (1.0 + 0.002 * math.sin(minute / 30.0) + seeded.uniform(-0.0005, 0.0005))
    tick = 10 ** -digits
    bid = round(mid - tick, digits)
    ask = round(mid + tick, digits)
    return {"symbol": symbol, "bid": bid, "ask": ask, "last": round(mid, digits), "time": int(time.time())}


def _next_ticket(state):
    ticket = state["next_ticket"]
    state["next_ticket"] += 1
    return ticket


def _fill(state, order_ticket, symbol, side, volume, price, comment):
    deal = {"ticket": _next_ticket(state), "order": order_ticket, "symbol": symbol, "direction": side,
            "volume": volume, "price": price, "profit": 0.0, "time": int(time.time()), "comment": comment}
    state["deals"].append(deal)
    state["positions"].append({"ticket": order_ticket, "symbol": symbol, "direction": side, "volume": volume,
                               "price_open": price, "price_current": price, "sl": 0.0, "tp": 0.0, "profit": 0.0,
                               "swap": 0.0, "comment": comment})
    return deal


def _match(state):
    """Fills resting limit orders the market has reached; true when one was."""
    left = []
    for order in state["orders"]:
        quote = _quote(state, order["symbol"])
        reached = quote and ((order["direction"] == "buy" and quote["ask"] <= order["price"]) or
                             (order["direction"] == "sell" and quote["bid"] >= order["price"]))
        if reached:
            # The market passed through the limit on its way: filled there.
            _fill(state, order["ticket"], order["symbol"], order["direction"], order["volume"], order["price"],
                  order["comment"])
        else:
            left.append(order)
    filled = len(left) != len(state["orders"])
    state["orders"] = left
    return filled


def _begin():
    """The state for one call, and whether resting orders filled on the way."""
    if _session["login"] is None:
        raise RuntimeError("MetaTrader5 fake: call initialize() first")
    state = _load()
    _call(state)
    return state, _match(state)


# ---- the calls ----

def initialize(login=0, password="", server="", path="", timeout=60000):
    if not login:
        _session["error"] = (-6, "Authorization failed: no login")
        return False
    _session.update({"login": int(login), "server": server or "FakeBroker-Demo", "error": (1, "Success")})
    state = _load()
    wanted = state["scenario"].get("password")
    if wanted is not None and password != wanted:
        _session.update({"login": None, "error": (-6, "Authorization failed")})
        return False
    _call(state)
    if not os.path.exists(_state_path()):
        _write(state)
    return True


def shutdown():
    _session["login"] = None


def last_error():
    return _session["error"]


MARGIN_PER_LOT = 1000.0


def _free_margin(state):
    """Equity less the margin of positions and of resting orders."""
    floating = sum(position["profit"] for position in state["positions"])
    held = sum(item["volume"] for item in state["positions"]) + sum(item["volume"] for item in state["orders"])
    return state["balance"] + floating - held * MARGIN_PER_LOT


def account():
    state, changed = _begin()
    _save(state, changed)
    floating = sum(position["profit"] for position in state["positions"])
    margin = sum(position["volume"] * MARGIN_PER_LOT for position in state["positions"])
    equity = state["balance"] + floating
    return {"account_id": str(_session["login"]), "server": _session["server"], "currency": "USD",
            "balance": state["balance"], "equity": equity, "margin": margin, "free_margin": equity - margin,
            "margin_level": (equity / margin * 100.0) if margin else 0.0, "profit": floating,
            "trade_allowed": bool(state["scenario"].get("trade_allowed", True))}


def trade_allowed():
    return account()["trade_allowed"]


def symbols():
    return sorted(_PAIRS)


def quote(symbol):
    state, changed = _begin()
    _save(state, changed)
    return _quote(state, symbol)


def place_order(symbol, side, volume, order_type="market", price=0.0, comment=""):
    """side "buy"/"sell"; order_type "market"/"limit". Returns a result dict."""
    state, _ = _begin()
    try:
        scenario = state["scenario"]
        if not scenario.get("trade_allowed", True):
            return _result(RET_ALGO_OFF)
        if scenario.get("refuse_orders"):
            return _result(RET_NO_MONEY)
        quote_now = _quote(state, symbol)
        if quote_now is None or side not in ("buy", "sell") or volume <= 0:
            return _result(RET_INVALID)
        if volume * MARGIN_PER_LOT > _free_margin(state):
            return _result(RET_NO_MONEY)
        ticket = _next_ticket(state)
        market_price = quote_now["ask"] if side == "buy" else quote_now["bid"]
        if order_type == "limit":
            through = (side == "buy" and market_price <= price) or (side == "sell" and market_price >= price)
            if not through:
                state["orders"].append({"ticket": ticket, "symbol": symbol, "direction": side, "type": "limit",
                                        "volume": volume, "price": price, "sl": 0.0, "tp": 0.0, "status": "placed",
                                        "time": int(time.time()), "comment": comment})
                return _result(RET_PLACED, order=ticket, volume=volume, price=price)
            # A limit through the market trades at the market, as a broker's would.
        deal = _fill(state, ticket, symbol, side, volume, market_price, comment)
        return _result(RET_DONE, order=ticket, deal=deal["ticket"], volume=volume, price=market_price)
    finally:
        state["placed"] = state.get("placed", 0) + 1
        _save(state)
        if state["scenario"].get("exit_after_order") == state["placed"]:
            os._exit(int(state["scenario"].get("exit_code", 1)))


def cancel_order(ticket):
    state, _ = _begin()
    try:
        for order in state["orders"]:
            if order["ticket"] == int(ticket):
                state["orders"].remove(order)
                return _result(RET_DONE, order=order["ticket"])
        return _result(RET_NOT_FOUND)
    finally:
        _save(state)


def close_position(ticket, volume=0.0):
    """Closes the position (all of it when volume is 0) at the market."""
    state, _ = _begin()
    try:
        if not state["scenario"].get("trade_allowed", True):
            return _result(RET_ALGO_OFF)
        for position in state["positions"]:
            if position["ticket"] == int(ticket):
                quote_now = _quote(state, position["symbol"])
                side = "sell" if position["direction"] == "buy" else "buy"
                price = quote_now["bid"] if side == "sell" else quote_now["ask"]
                amount = position["volume"] if not volume or volume >= position["volume"] else volume
                sign = 1.0 if position["direction"] == "buy" else -1.0
                profit = round(sign * (price - position["price_open"]) * amount * 100000.0, 2)
                state["balance"] += profit
                deal = {"ticket": _next_ticket(state), "order": position["ticket"], "symbol": position["symbol"],
                        "direction": side, "volume": amount, "price": price, "profit": profit,
                        "time": int(time.time()), "comment": position["comment"]}
                state["deals"].append(deal)
                position["volume"] = round(position["volume"] - amount, 8)
                if position["volume"] <= 0:
                    state["positions"].remove(position)
                return _result(RET_DONE, order=position["ticket"], deal=deal["ticket"], volume=amount, price=price)
        return _result(RET_NOT_FOUND)
    finally:
        _save(state)


def positions():
    state, changed = _begin()
    _save(state, changed)
    out = [dict(position) for position in state["positions"]]
    for position in out:  # valued for the caller: the kept positions stay as they were
        quote_now = _quote(state, position["symbol"])
        if quote_now:
            position["price_current"] = quote_now["bid"] if position["direction"] == "buy" else quote_now["ask"]
            sign = 1.0 if position["direction"] == "buy" else -1.0
            position["profit"] = round(sign * (position["price_current"] - position["price_open"]) *
                                       position["volume"] * 100000.0, 2)
    return out


def orders():
    state, changed = _begin()
    _save(state, changed)
    return [dict(order) for order in state["orders"]]


def deals_today():
    state, changed = _begin()
    _save(state, changed)
    midnight = int(time.time()) - int(time.time()) % 86400
    return [dict(deal) for deal in state["deals"] if deal["time"] >= midnight - 86400]


def describe(result):
    """"retcode=<code> <text>" of a result."""
    return "retcode=%d %s" % (result["retcode"], result.get("comment", ""))
