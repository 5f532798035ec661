"""The one module that speaks to the agent SDK."""
import claude_agent_sdk as sdk

SDK_VERSION = getattr(sdk, "__version__", "")


class Session:
    def __init__(self, init, tool_names):
        self.client = sdk.ClaudeSDKClient(sdk.ClaudeAgentOptions(
            model=init.get("model", ""),
            system_prompt=init.get("system_prompt", ""),
            base_url=init.get("base_url", ""),
            api_key=init.get("api_key", ""),
            auth_token=init.get("auth_token", ""),
            max_turns=int(init.get("max_turns", 40) or 40),
            tools=list(tool_names),
        ))

    def check(self):
        """Raises sdk.SDKError when the service refuses us."""
        self.client.check()

    def run_turn(self, text, run_tool, on_piece, stopped):
        """Returns (final text, input tokens, output tokens)."""
        return self.client.query(text, run_tool=run_tool, on_piece=on_piece, stopped=stopped)


Error = sdk.SDKError
