"""The five file tools, confined to the agent's workspace.

Every path is opened one component at a time from the workspace's own
descriptor, never following a link (O_NOFOLLOW on every step), so a link
planted anywhere on the way cannot lead out. A regular file with more than
one hard link may be a door to a file elsewhere and is neither read nor
written."""
import errno
import fnmatch
import os
import re
import stat

FILE_TOOLS = ("Read", "Write", "Edit", "Glob", "Grep")
MAX_READ = 200_000

_DIR_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
_LINK_ERRNOS = (errno.ELOOP, errno.ENOTDIR, errno.EMLINK)


class ToolError(Exception):
    pass


def _text_arg(args, *names, required=True, default=""):
    """The first of `names` present in `args`; it must be a string."""
    for name in names:
        if name in args and args[name] is not None:
            value = args[name]
            if not isinstance(value, str):
                raise ToolError("%s must be a string" % name)
            return value
    if required:
        raise ToolError("%s is required" % names[0])
    return default


class Workspace:
    def __init__(self, root):
        self.root = os.path.realpath(root or os.getcwd())

    def parts(self, path):
        """The components of a relative path inside the workspace; anything else is refused."""
        if not isinstance(path, str) or not path:
            raise ToolError("path is required")
        if "\0" in path:
            raise ToolError("path contains a NUL byte")
        if os.path.isabs(path):
            raise ToolError("absolute paths are not allowed: use a path inside the workspace")
        parts = [p for p in path.split("/") if p not in ("", ".")]
        if ".." in parts:
            raise ToolError("path leaves the workspace: " + path)
        if not parts:
            raise ToolError("path names the workspace itself: " + path)
        return parts

    def _open_dir(self, parts, create):
        """A descriptor of the folder reached through `parts`, links refused on every step."""
        fd = os.open(self.root, _DIR_FLAGS)
        try:
            for part in parts:
                try:
                    next_fd = os.open(part, _DIR_FLAGS, dir_fd=fd)
                except FileNotFoundError:
                    if not create:
                        raise
                    os.mkdir(part, 0o755, dir_fd=fd)
                    next_fd = os.open(part, _DIR_FLAGS, dir_fd=fd)
                except OSError as e:
                    if e.errno in _LINK_ERRNOS:
                        raise ToolError("path goes through a link or a file: " + part)
                    raise
                os.close(fd)
                fd = next_fd
        except BaseException:
            os.close(fd)
            raise
        return fd

    def open_file(self, path, write=False):
        """A descriptor of a regular, singly linked file at `path` (created when writing)."""
        parts = self.parts(path)
        dir_fd = self._open_dir(parts[:-1], create=write)
        try:
            # No O_TRUNC here: the link count is checked before anything changes.
            flags = (os.O_RDWR | os.O_CREAT if write else os.O_RDONLY) | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK
            try:
                fd = os.open(parts[-1], flags, 0o644, dir_fd=dir_fd)
            except OSError as e:
                if e.errno in _LINK_ERRNOS:
                    raise ToolError("refusing to follow a link: " + path)
                raise
        finally:
            os.close(dir_fd)
        try:
            st = os.fstat(fd)
            if not stat.S_ISREG(st.st_mode):
                raise ToolError("not a regular file: " + path)
            if st.st_nlink > 1:
                raise ToolError("refusing a file with more than one hard link: " + path)
            os.set_blocking(fd, True)
        except BaseException:
            os.close(fd)
            raise
        return fd

    def run(self, name, args):
        """(ok, text) of one tool call; a bad input is the tool's error answer."""
        try:
            if not isinstance(args, dict):
                raise ToolError("the input must be an object")
            return True, getattr(self, "_" + name.lower())(args)
        except ToolError as e:
            return False, str(e)
        except OSError as e:
            return False, "%s failed: %s" % (name, e.strerror or e)
        except (TypeError, ValueError, UnicodeError) as e:
            return False, "%s: bad input: %s" % (name, e)

    def _path(self, a):
        return _text_arg(a, "file_path", "path")

    def _read(self, a):
        fd = self.open_file(self._path(a))
        with os.fdopen(fd, "r", encoding="utf-8", errors="replace") as f:
            return f.read(MAX_READ)

    def _write(self, a):
        path = self._path(a)
        content = _text_arg(a, "content", required=False)
        fd = self.open_file(path, write=True)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.truncate(0)
            f.write(content)
        return "wrote " + "/".join(self.parts(path))

    def _edit(self, a):
        path = self._path(a)
        old = _text_arg(a, "old_string", required=False)
        new = _text_arg(a, "new_string", required=False)
        fd = self.open_file(path, write=True)
        with os.fdopen(fd, "r+", encoding="utf-8") as f:
            text = f.read()
            if not old or old not in text:
                raise ToolError("old_string not found")
            f.seek(0)
            f.truncate(0)
            f.write(text.replace(old, new, 1))
        return "edited " + "/".join(self.parts(path))

    def _glob(self, a):
        pattern = _text_arg(a, "pattern", required=False, default="*")
        if os.path.isabs(pattern) or ".." in pattern.split("/"):
            raise ToolError("pattern leaves the workspace")
        hits = []
        for dirpath, dirnames, filenames in os.walk(self.root):
            dirnames[:] = [d for d in dirnames if not os.path.islink(os.path.join(dirpath, d))]
            for name in filenames:
                full = os.path.join(dirpath, name)
                if os.path.islink(full):
                    continue
                rel = os.path.relpath(full, self.root)
                if fnmatch.fnmatch(rel, pattern) or fnmatch.fnmatch(name, pattern):
                    hits.append(rel)
        return "\n".join(sorted(hits))

    def _grep(self, a):
        try:
            regex = re.compile(_text_arg(a, "pattern", required=False))
        except re.error as e:
            raise ToolError("bad pattern: %s" % e)
        lines = []
        for rel in self._glob({"pattern": _text_arg(a, "glob", required=False, default="*")}).splitlines():
            try:
                fd = self.open_file(rel)
            except (ToolError, OSError):
                continue  # links, hard-linked and vanished files are skipped
            with os.fdopen(fd, "r", encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    if regex.search(line):
                        lines.append("%s:%d:%s" % (rel, no, line.rstrip("\n")))
        return "\n".join(lines)
