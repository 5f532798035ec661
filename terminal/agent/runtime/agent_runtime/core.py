"""Protocol loop: "init" → "ready", one turn per "user_message", host tools
answered by id in any order, exit on "shutdown" or end of input."""
import ipaddress
import json
import os
import sys
import threading
import traceback
import urllib.parse

from agent_runtime.file_tools import FILE_TOOLS, Workspace

HOST_TOOLS = (
    "list_strategies", "get_terminal_context", "get_trader_binding", "get_strategy_notices",
    "get_strategy_positions", "get_strategy_orders", "get_strategy_closed_pnl", "get_strategy_pnl_overview",
    "get_strategy_universe", "update_strategy_universe", "get_universe_quotes", "get_symbol_klines",
    "analyze_indicators", "set_order_window", "place_strategy_order", "cancel_strategy_order", "start_strategy",
    "stop_strategy", "create_strategy", "delete_strategy", "request_capability", "run_backtest",
    "get_strategy_code", "modify_strategy_code", "get_backtest_results", "get_trade_details", "get_strategy_logs",
    "get_workspace_info", "save_strategy_version", "restore_strategy_version",
)


def credentials_transport_ok(base_url):
    """Credentials travel only over https, or plain http to loopback."""
    try:
        url = urllib.parse.urlsplit(base_url)
    except ValueError:
        return False
    if url.scheme == "https":
        return bool(url.hostname)
    if url.scheme != "http" or not url.hostname:
        return False
    if url.hostname == "localhost":
        return True
    try:
        return ipaddress.ip_address(url.hostname).is_loopback
    except ValueError:
        return False


class Runtime:
    def __init__(self, inp, out):
        self.inp = inp
        self.out = out
        self.out_lock = threading.Lock()
        self.waiters = {}  # host call id -> [event, (ok, content)]
        self.waiters_lock = threading.Lock()
        self.stop_turn = threading.Event()
        self.turn = None

    def emit(self, **msg):
        line = json.dumps(msg, ensure_ascii=True, sort_keys=True, separators=(",", ":"))
        with self.out_lock:
            self.out.write(line + "\n")
            self.out.flush()

    def fail(self, message, kind="startup"):
        self.emit(type="error", message=message, kind=kind)
        return 1

    def run(self):
        first = self.inp.readline()
        if not first:
            return 0
        try:
            init = json.loads(first)
        except ValueError:
            return self.fail("first line is not JSON")
        if not isinstance(init, dict) or init.get("type") != "init":
            return self.fail("first line is not \"init\"")
        if not credentials_transport_ok(init.get("base_url", "")):
            return self.fail("模型服务地址必须是 https，或本机回环地址上的 http。")
        self.workspace = Workspace(init.get("workspace") or os.getcwd())
        try:
            from agent_runtime import sdk_adapter
        except ImportError:
            traceback.print_exc()
            return self.fail("无法加载 Agent SDK（No module named claude_agent_sdk）。")
        self.session = sdk_adapter.Session(init, FILE_TOOLS + HOST_TOOLS)
        try:
            self.session.check()
        except sdk_adapter.Error as e:
            return self.fail("模型服务拒绝连接：%s" % e)
        self.emit(type="ready")
        for line in self.inp:
            line = line.strip()
            if not line:
                continue
            try:
                msg = json.loads(line)
            except ValueError:
                print("ignored a line that is not JSON", file=sys.stderr)
                continue
            if not isinstance(msg, dict):
                continue
            kind = msg.get("type")
            if kind == "shutdown":
                break
            if kind == "user_message":
                self.start_turn(str(msg.get("text", "")))
            elif kind == "host_tool_response":
                self.answer(str(msg.get("id", "")), bool(msg.get("ok", False)), str(msg.get("content", "")))
            elif kind == "interrupt":
                self.interrupt()
        self.interrupt()
        return 0

    def start_turn(self, text):
        if self.turn is not None and self.turn.is_alive():
            self.emit(type="error", message="上一轮对话尚未结束。", kind="busy")
            return
        self.stop_turn.clear()
        self.turn = threading.Thread(target=self.run_turn, args=(text,), daemon=True)
        self.turn.start()

    def interrupt(self):
        self.stop_turn.set()
        with self.waiters_lock:
            for waiter in self.waiters.values():
                waiter[1] = (False, "interrupted")
                waiter[0].set()

    def answer(self, call_id, ok, content):
        with self.waiters_lock:
            waiter = self.waiters.get(call_id)
        if waiter is None:
            self.emit(type="log", level="WARNING", message="host_tool_response for unknown id " + call_id)
            return
        waiter[1] = (ok, content)
        waiter[0].set()

    def call_host(self, call_id, name, args):
        waiter = [threading.Event(), (False, "interrupted")]
        with self.waiters_lock:
            self.waiters[call_id] = waiter
        self.emit(type="host_tool_call", id=call_id, name=name, input=args)
        # Answers may come in any order and minutes later (a backtest).
        waiter[0].wait()
        with self.waiters_lock:
            self.waiters.pop(call_id, None)
        return waiter[1]

    def run_tool(self, call_id, name, args):
        if name in FILE_TOOLS:
            self.emit(type="tool_use", id=call_id, name=name, input=args)
            ok, content = self.workspace.run(name, args)
            self.emit(type="tool_result", id=call_id, ok=ok, content=content)
            return ok, content
        if name in HOST_TOOLS:
            return self.call_host(call_id, name, args)
        return False, "unknown tool: " + name

    def on_piece(self, kind, text):
        self.emit(type="thinking" if kind == "thinking" else "assistant_text", text=text, delta=True)

    def run_turn(self, text):
        try:
            final, tokens_in, tokens_out = self.session.run_turn(
                text, self.run_tool, self.on_piece, self.stop_turn.is_set)
            self.emit(type="turn_complete", text=final,
                      usage={"input_tokens": tokens_in, "output_tokens": tokens_out})
        except Exception as e:  # the turn ends with an error, the runtime goes on
            self.emit(type="error", message=str(e), kind="turn")


def main():
    try:
        sys.stdout.reconfigure(encoding="utf-8")
    except AttributeError:
        pass
    runtime = Runtime(sys.stdin, sys.stdout)
    code = runtime.run()
    sys.stdout.flush()
    # Turn threads blocked on a host answer must not hold the exit.
    os._exit(code)
