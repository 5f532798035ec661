"""The five file tools, confined to the agent's workspace."""
import fnmatch
import os
import re

FILE_TOOLS = ("Read", "Write", "Edit", "Glob", "Grep")
MAX_READ = 200_000


class ToolError(Exception):
    pass


class Workspace:
    def __init__(self, root):
        self.root = os.path.realpath(root or os.getcwd())

    def resolve(self, path):
        """The real path of `path` inside the workspace; anything else is refused."""
        if not isinstance(path, str) or not path:
            raise ToolError("path is required")
        if os.path.isabs(path):
            raise ToolError("absolute paths are not allowed: use a path inside the workspace")
        real = os.path.realpath(os.path.join(self.root, path))
        if real != self.root and not real.startswith(self.root + os.sep):
            raise ToolError("path leaves the workspace: " + path)
        return real

    def run(self, name, args):
        """(ok, text) of one tool call."""
        try:
            return True, getattr(self, "_" + name.lower())(args or {})
        except ToolError as e:
            return False, str(e)
        except OSError as e:
            return False, "%s failed: %s" % (name, e.strerror or e)

    def _read(self, a):
        with open(self.resolve(a.get("file_path") or a.get("path")), "r", encoding="utf-8", errors="replace") as f:
            return f.read(MAX_READ)

    def _write(self, a):
        target = self.resolve(a.get("file_path") or a.get("path"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Writing through a link is never allowed, even one pointing inside.
        if os.path.islink(target):
            raise ToolError("refusing to write through a link")
        with open(target, "w", encoding="utf-8") as f:
            f.write(a.get("content", ""))
        return "wrote %s" % os.path.relpath(target, self.root)

    def _edit(self, a):
        target = self.resolve(a.get("file_path") or a.get("path"))
        with open(target, "r", encoding="utf-8") as f:
            text = f.read()
        old, new = a.get("old_string", ""), a.get("new_string", "")
        if not old or old not in text:
            raise ToolError("old_string not found")
        with open(target, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))
        return "edited %s" % os.path.relpath(target, self.root)

    def _glob(self, a):
        pattern = a.get("pattern", "*")
        if os.path.isabs(pattern) or ".." in pattern.split("/"):
            raise ToolError("pattern leaves the workspace")
        hits = []
        for dirpath, dirnames, filenames in os.walk(self.root):
            dirnames[:] = [d for d in dirnames if not os.path.islink(os.path.join(dirpath, d))]
            for name in filenames:
                rel = os.path.relpath(os.path.join(dirpath, name), self.root)
                if fnmatch.fnmatch(rel, pattern) or fnmatch.fnmatch(name, pattern):
                    hits.append(rel)
        return "\n".join(sorted(hits))

    def _grep(self, a):
        try:
            regex = re.compile(a.get("pattern", ""))
        except re.error as e:
            raise ToolError("bad pattern: %s" % e)
        lines = []
        for rel in self._glob({"pattern": a.get("glob", "*")}).splitlines():
            path = os.path.join(self.root, rel)
            if os.path.islink(path):
                continue
            with open(path, "r", encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    if regex.search(line):
                        lines.append("%s:%d:%s" % (rel, no, line.rstrip("\n")))
        return "\n".join(lines)
