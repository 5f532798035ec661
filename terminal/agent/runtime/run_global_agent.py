"""Runtime of the docked global agents."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from agent_runtime.core import main  # noqa: E402

sys.exit(main())
