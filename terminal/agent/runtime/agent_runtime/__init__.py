"""The agent runtime: the terminal's line protocol on standard input/output."""
