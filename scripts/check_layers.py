#!/usr/bin/env python3
"""Fails when a source file includes a header of a floor above its own.

The stack, top to bottom: the shell (app/win32) -> app -> mail, collectors
-> zip, jet, net -> util -> platform. A file may include headers of its own
folder and of lower floors only; folders on one floor do not include each
other, so the graph has no cycle. platform/ includes nothing of the project
outside platform/.
"""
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
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str):
    """The layered folder a path belongs to, or None."""
    parts = path.split("/")
    if len(parts) >= 2 and "/".join(parts[:2]) in FLOORS:
        return "/".join(parts[:2])
    if parts[0] in FLOORS and len(parts) > 1:
        return parts[0]
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or "build" in source.relative_to(root).parts:
            continue
        relative = source.relative_to(root).as_posix()
        own = folder_of(relative)
        if own is None:
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            other = folder_of(target)
            if other is None:
                if "/" in target:
                    problems.append(f"{relative}:{number}: includes {target}, outside the stack")
                continue
            same_tree = other == own or (own == "app/win32" and other == "app")
            if other == own or FLOORS[other] < FLOORS[own]:
                continue
            if same_tree and FLOORS[other] <= FLOORS[own]:
                continue
            problems.append(f"{relative}:{number}: {own}/ includes {target} ({other}/ is not below it)")
    for problem in problems:
        print(problem)
    print(f"layers: {len(problems)} forbidden include(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
