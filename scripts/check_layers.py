#!/usr/bin/env python3
"""Fails when an include breaks the stack of the code.

The stack, top to bottom: the shell (app/win32) -> app -> mail, collectors
-> zip, jet, net -> util -> platform. Every #include of every C/C++ file
(quoted or angle) is read, and four rules hold:

  up        a file includes headers of its own folder and of lower floors
            only; folders on one floor do not include each other.
  outside   the program never includes a header of tests/ or bench/.
  system    headers of the system and of third parties (windows.h, unistd.h,
            sys/..., openssl/...) appear only in the system folders
            (platform/posix, platform/win32, net/posix, net/win32, app/win32),
            and zlib.h in zip/; the standard C and C++ library anywhere.
  system-part
            a header of a posix/ (win32/) folder is included only by files of
            a posix/ (win32/) folder: the portable headers and sources of
            platform/ and net/ never reach one, nor does one system the other.

tests/ and bench/ may include any floor and any system header.

Usage: check_layers.py [ROOT]      check the tree at ROOT (default: .)
       check_layers.py --self-test run over tests/fixtures/layers/, a tree
                                   with violations of every rule planted in
                                   it (expected.txt), and fail unless exactly
                                   those are reported
"""
import os
import pathlib
import re
import sys

FLOORS = {
    "platform": 0,
    "util": 1,
    "zip": 2,
    "jet": 2,
    "net": 2,
    "collectors": 3,
    "mail": 3,
    "app": 4,
    "app/win32": 5,
}
FREE_FOLDERS = ("tests", "bench")
SYSTEM_FOLDERS = ("platform/posix", "platform/win32", "net/posix", "net/win32", "app/win32")
# Portable third-party libraries and the folders that wrap them.
THIRD_PARTY = {"zlib.h": ("zip",), "nlohmann/json.hpp": ("app",)}
SOURCE_SUFFIXES = {".h", ".hpp", ".inc", ".cpp", ".cc", ".c", ".ipp"}
SKIPPED_DIRS = {"build", ".git", "fixtures"}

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


def folder_of(path: str):
    """The folder of the stack a root-relative path lies in, or None."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "app" and parts[1] == "win32" and len(parts) > 2:
        return "app/win32"
    return parts[0] if parts[0] in FLOORS else None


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


def check_include(relative: str, quote: str, target: str, header):
    """The problem of one include as (rule, text), or None."""
    own = folder_of(relative)
    free = relative.split("/")[0] in FREE_FOLDERS
    if header is None:
        if is_standard(target) or free:
            return None
        if any(relative.startswith(folder + "/") for folder in SYSTEM_FOLDERS):
            return None
        if own in THIRD_PARTY.get(target, ()):
            return None
        return "system", f"includes <{target}>, a system or third-party header"
    header_system = system_of(header)
    if header_system is not None and not free and system_of(relative) != header_system:
        return "system-part", f"includes {header}, a {header_system}/ header"
    if free:
        return None
    other = folder_of(header)
    if other is None:
        return "outside", f"includes {header}, which is not part of the program"
    if other == own or FLOORS[other] < FLOORS[own]:
        return None
    return "up", f"{own}/ includes {header} ({other}/ is not below it)"


def check_tree(root: pathlib.Path):
    """Every problem of the tree as (path, line, rule, text), in path order."""
    problems = []
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS)
        for name in sorted(files):
            source = pathlib.Path(directory) / name
            if source.suffix not in SOURCE_SUFFIXES:
                continue
            relative = source.relative_to(root).as_posix()
            if folder_of(relative) is None and relative.split("/")[0] not in FREE_FOLDERS:
                continue
            text = source.read_text(errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, target = match.groups()
                header = resolve(root, source, quote, target)
                problem = check_include(relative, quote, target, header)
                if problem:
                    problems.append((relative, number, *problem))
    return problems


def self_test() -> int:
    """Runs the check over the planted tree; 0 when exactly the planted
    violations are reported, one or more per rule."""
    tree = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "layers"
    expected = set()
    for line in (tree / "expected.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            place, rule = line.split()
            expected.add((place, rule))
    found = {(f"{path}:{number}", rule) for path, number, rule, _ in check_tree(tree)}
    failures = []
    for place, rule in sorted(expected - found):
        failures.append(f"not reported: {place} [{rule}]")
    for place, rule in sorted(found - expected):
        failures.append(f"reported, not planted: {place} [{rule}]")
    rules = {"up", "outside", "system", "system-part"}
    for rule in sorted(rules - {rule for _, rule in expected}):
        failures.append(f"no planted violation of rule {rule}")
    for failure in failures:
        print(failure)
    print(f"layers self-test: {len(found & expected)} of {len(expected)} planted violations "
          f"reported, {len(failures)} problem(s)")
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check_tree(root)
    for path, number, rule, text in problems:
        print(f"{path}:{number}: [{rule}] {text}")
    print(f"layers: {len(problems)} forbidden include(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
