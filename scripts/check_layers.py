#!/usr/bin/env python3
"""Fails when an include breaks the stack of the code.

The stack is the one the build uses: stack.txt at the root of the tree, a
line "folder: uses..." per folder of the program, bottom up, and a line
"system: ..." naming the folders of one system's code. A folder sees its own
headers and those of the folders it uses, with what they use in turn. Every
#include of every C/C++ file (quoted or angle) is read, and five rules hold:

  up        a file includes headers of its own folder and of the folders it
            sees only (the compiler refuses the others too).
  outside   the program never includes a header of tests/ or bench/.
  system    headers of the system and of third parties (windows.h, unistd.h,
            sys/..., openssl/...) appear only in the system folders, and
            zlib.h in zip/; the standard C and C++ library anywhere.
  system-part
            a header of a posix/ (win32/) folder is included only by files of
            a posix/ (win32/) folder: the portable headers and sources of
            platform/, jet/ and net/ never reach one, nor does one system the
            other.
  unlisted  a top-level folder with C/C++ code is a folder of the stack, or
            tests/ or bench/: no code goes unchecked.

tests/ and bench/ may include any folder and any system header.

Usage: check_layers.py [ROOT]      check the tree at ROOT (default: this clone)
       check_layers.py --self-test run over tests/fixtures/layers/, a tree
                                   with violations of every rule planted in
                                   it (expected.txt), and fail unless exactly
                                   those are reported
       check_layers.py --views FLOORS
                                   fail unless the views the build made
                                   (build/<preset>/floors/) show each folder
                                   exactly what stack.txt lets it see
"""
import os
import pathlib
import re
import sys

FREE_FOLDERS = ("tests", "bench")
# Portable third-party libraries and the folders that wrap them.
THIRD_PARTY = {"zlib.h": ("zip",), "nlohmann/json.hpp": ("app",)}
SOURCE_SUFFIXES = {".h", ".hpp", ".inc", ".cpp", ".cc", ".c", ".ipp"}
# Not the program's code: build output, the demo's Wine prefix, test data.
SKIPPED_DIRS = {"build", ".git", "fixtures", "demo"}

CXX_LIBRARY = set(
    """algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution expected filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
    map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
    stop_token streambuf string string_view syncstream system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version""".split())
C_LIBRARY = set(
    """assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
    setjmp.h signal.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h
    tgmath.h time.h uchar.h wchar.h wctype.h""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
STACK_LINE = re.compile(r"^([a-z0-9_/]+):(.*)$")


class Stack:
    """stack.txt: the folders bottom up, what each sees, the system folders."""

    def __init__(self, path: pathlib.Path):
        self.sees = {}  # folder -> the folders it may include, itself among them
        self.system_folders = ()
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            match = STACK_LINE.match(line)
            if not match:
                raise ValueError(f"{path}:{number}: not a \"folder: uses\" line")
            folder, words = match.group(1), match.group(2).split()
            if folder == "system":
                self.system_folders = tuple(words)
                continue
            sees = {folder}
            for used in words:
                # Declared on an earlier line: nothing above, no circle.
                if used not in self.sees:
                    raise ValueError(f"{path}:{number}: {folder} uses {used}, "
                                     "which no earlier line declares")
                sees |= self.sees[used]
            self.sees[folder] = sees

    def folder_of(self, path: str):
        """The folder of the stack a root-relative path lies in (the deepest
        one: app/win32 before app), or None."""
        parts = path.split("/")[:-1]
        for depth in range(len(parts), 0, -1):
            folder = "/".join(parts[:depth])
            if folder in self.sees:
                return folder
        return None

    def in_system_folder(self, path: str) -> bool:
        return any(path.startswith(folder + "/") for folder in self.system_folders)


def system_of(path: str):
    """posix or win32 for a file of a system folder, else None."""
    parts = path.split("/")
    for system in ("posix", "win32"):
        if system in parts[1:-1]:
            return system
    return None


def resolve(root: pathlib.Path, source: pathlib.Path, quote: str, target: str):
    """The root-relative path of a project header, or None for a system one.

    A quoted include is looked up beside the including file first, as the
    compiler does; then, like an angle include, from the root. A generated
    header counts by its template (util/version.h from util/version.h.in).
    """
    candidates = []
    if quote == '"':
        candidates.append(source.parent / target)
    candidates.append(root / target)
    for candidate in candidates:
        path = pathlib.Path(os.path.normpath(candidate))
        if path.exists() or path.with_name(path.name + ".in").exists():
            try:
                return path.relative_to(root).as_posix()
            except ValueError:
                return "../" + target  # above the root: outside the stack
    return None


def is_standard(target: str) -> bool:
    return target in CXX_LIBRARY or target in C_LIBRARY


def check_include(stack: Stack, relative: str, quote: str, target: str, header):
    """The problem of one include as (rule, text), or None."""
    own = stack.folder_of(relative)
    free = relative.split("/")[0] in FREE_FOLDERS
    if header is None:
        if is_standard(target) or free:
            return None
        if stack.in_system_folder(relative):
            return None
        if own in THIRD_PARTY.get(target, ()):
            return None
        return "system", f"includes <{target}>, a system or third-party header"
    header_system = system_of(header)
    if header_system is not None and not free and system_of(relative) != header_system:
        return "system-part", f"includes {header}, a {header_system}/ header"
    if free:
        return None
    other = stack.folder_of(header)
    if other is None:
        return "outside", f"includes {header}, which is not part of the program"
    if other in stack.sees[own]:
        return None
    return "up", f"{own}/ includes {header} ({other}/ is not among what {own}/ uses)"


def check_tree(root: pathlib.Path, stack: Stack):
    """Every problem of the tree as (path, line, rule, text), in path order;
    a folder outside the stack is reported once, with line None."""
    problems = []
    unlisted = set()
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS)
        for name in sorted(files):
            source = pathlib.Path(directory) / name
            if source.suffix not in SOURCE_SUFFIXES:
                continue
            relative = source.relative_to(root).as_posix()
            top = relative.split("/")[0]
            if stack.folder_of(relative) is None and top not in FREE_FOLDERS:
                if "/" in relative and top not in unlisted:
                    unlisted.add(top)
                    problems.append((top + "/", None, "unlisted",
                                     "holds C/C++ code but is no folder of stack.txt, "
                                     "nor tests/ or bench/"))
                continue
            text = source.read_text(errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, target = match.groups()
                header = resolve(root, source, quote, target)
                problem = check_include(stack, relative, quote, target, header)
                if problem:
                    problems.append((relative, number, *problem))
    return problems


def place(path: str, number) -> str:
    return path if number is None else f"{path}:{number}"


def self_test(root: pathlib.Path) -> int:
    """Runs the check over the planted tree, against the stack of the tree
    at root; 0 when exactly the planted violations are reported, one or
    more per rule."""
    tree = root / "tests" / "fixtures" / "layers"
    expected = set()
    for line in (tree / "expected.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            where, rule = line.split()
            expected.add((where, rule))
    stack = Stack(root / "stack.txt")
    found = {(place(path, number), rule) for path, number, rule, _ in check_tree(tree, stack)}
    failures = []
    for where, rule in sorted(expected - found):
        failures.append(f"not reported: {where} [{rule}]")
    for where, rule in sorted(found - expected):
        failures.append(f"reported, not planted: {where} [{rule}]")
    rules = {"up", "outside", "system", "system-part", "unlisted"}
    for rule in sorted(rules - {rule for _, rule in expected}):
        failures.append(f"no planted violation of rule {rule}")
    for failure in failures:
        print(failure)
    print(f"layers self-test: {len(found & expected)} of {len(expected)} planted violations "
          f"reported, {len(failures)} problem(s)")
    return 1 if failures else 0


def check_views(stack: Stack, floors: pathlib.Path) -> int:
    """Compares the build's views (a folder per library, holding links to
    what it may see) with the stack; 0 when every view shows exactly what
    stack.txt lets its folder see. A folder the build leaves out (the other
    system's) has no view."""
    problems = []
    views = 0
    for folder, sees in stack.sees.items():
        view = floors / folder.replace("/", "-")
        if not view.is_dir():
            continue
        views += 1
        # A folder is seen through its parent where both are (app/win32 in app).
        wanted = {f for f in sees if f.rpartition("/")[0] not in sees}
        shown = {link.relative_to(view).as_posix() for link in view.rglob("*") if link.is_symlink()}
        for missing in sorted(wanted - shown):
            problems.append(f"{folder}/ does not see {missing}/, which it uses")
        for extra in sorted(shown - wanted):
            problems.append(f"{folder}/ sees {extra}/, which it does not use")
    if views == 0:
        problems.append(f"no view of any folder in {floors}")
    for problem in problems:
        print(problem)
    print(f"layers views: {views} view(s) checked, {len(problems)} problem(s)")
    return 1 if problems else 0


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    try:
        if sys.argv[1:] == ["--self-test"]:
            return self_test(root)
        if len(sys.argv) == 3 and sys.argv[1] == "--views":
            return check_views(Stack(root / "stack.txt"), pathlib.Path(sys.argv[2]))
        if len(sys.argv) > 1:
            root = pathlib.Path(sys.argv[1]).resolve()
        problems = check_tree(root, Stack(root / "stack.txt"))
    except (OSError, ValueError) as error:
        print(f"layers: {error}")
        return 1
    for path, number, rule, text in problems:
        print(f"{place(path, number)}: [{rule}] {text}")
    print(f"layers: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
