"""Sandbox stand-in of the agent SDK: the agent loop against the sandbox's
model service, one POST per step, pieces handed on as they arrive."""
import json
import time
import urllib.error
import urllib.request

__version__ = "0.1.30+sandbox"


class SDKError(Exception):
    pass


class ClaudeAgentOptions:
    def __init__(self, model="", system_prompt="", base_url="", api_key="", auth_token="", max_turns=40, tools=()):
        self.model = model
        self.system_prompt = system_prompt
        self.base_url = base_url.rstrip("/")
        self.api_key = api_key
        self.auth_token = auth_token
        self.max_turns = max_turns
        self.tools = list(tools)


class ClaudeSDKClient:
    def __init__(self, options):
        self.options = options
        self.history = []
        # Never through a proxy: the service is named by the settings alone.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def _headers(self):
        headers = {"content-type": "application/json", "anthropic-version": "2023-06-01"}
        if self.options.api_key:
            headers["x-api-key"] = self.options.api_key
        if self.options.auth_token:
            headers["authorization"] = "Bearer " + self.options.auth_token
        return headers

    def _call(self, method, path, body=None):
        data = json.dumps(body, ensure_ascii=True).encode() if body is not None else None
        request = urllib.request.Request(self.options.base_url + path, data=data, method=method,
                                         headers=self._headers())
        try:
            with self.opener.open(request, timeout=120) as reply:
                return json.loads(reply.read().decode("utf-8"))
        except urllib.error.HTTPError as e:
            raise SDKError("HTTP %d: %s" % (e.code, e.read().decode("utf-8", "replace")[:200]))
        except (urllib.error.URLError, OSError) as e:
            raise SDKError("model service unreachable: %s" % getattr(e, "reason", e))

    def check(self):
        self._call("GET", "/v1/models")

    def query(self, prompt, run_tool, on_piece, stopped):
        self.history.append({"role": "user", "content": prompt})
        final, tokens_in, tokens_out = "", 0, 0
        for _ in range(max(1, self.options.max_turns)):
            if stopped():
                break
            reply = self._call("POST", "/v1/messages", {
                "model": self.options.model, "system": self.options.system_prompt,
                "messages": self.history, "tools": [{"name": t} for t in self.options.tools]})
            usage = reply.get("usage") or {}
            tokens_in += int(usage.get("input_tokens", 0))
            tokens_out += int(usage.get("output_tokens", 0))
            blocks = reply.get("content") or []
            self.history.append({"role": "assistant", "content": blocks})
            calls = []
            text = ""
            # A scripted reply may ask for its pieces to come the way a slow stream brings them.
            pace = min(max(int(reply.get("sandbox_pace_ms", 0)), 0), 2000) / 1000.0
            pieces = 0
            for block in blocks:
                kind = block.get("type")
                if kind in ("thinking", "text"):
                    if pace and pieces:
                        time.sleep(pace)
                    pieces += 1
                    on_piece(kind, block.get("text", ""))
                    if kind == "text":
                        text += block.get("text", "")
                elif kind == "tool_use":
                    calls.append(block)
            if text:
                final = text
            if not calls:
                break
            results = []
            for call in calls:
                ok, content = run_tool(call.get("id", ""), call.get("name", ""), call.get("input") or {})
                results.append({"type": "tool_result", "tool_use_id": call.get("id", ""),
                                "content": content, "is_error": not ok})
            self.history.append({"role": "user", "content": results})
        return final, tokens_in, tokens_out
