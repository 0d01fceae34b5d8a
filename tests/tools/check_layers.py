#!/usr/bin/env python3
"""Fails when the folders under src/penrova stop forming clean layers.

Each folder of src/penrova (and each folder of gui/) has a layer; a file may
include units of its own layer or of any lower one, and the folders may not
include each other in a circle, not even within one layer. ARCHITECTURE.md
explains the layers. A new folder must be given a layer here before anything
in it builds a test run.
"""
import pathlib
import re
import sys

LAYERS = [
    ["foundation"],
    # libraries
    ["http", "cvio", "docx", "jobs", "xlsx"],
    ["storage"],
    ["ai", "backup", "design"],
    ["grading", "documents", "sync"],
    ["reports", "rubrics"],
    ["answer_keys", "queue"],
    # features below the Qt line
    ["capture", "history", "settings", "gradebook", "classroom", "home"],
    ["uploads"],
    ["shell"],
    # the window's side, mirroring the features
    ["gui/design"],
    ["gui/grading"],
    ["gui/editors"],  # the frame the editor pages share
    ["gui/uploads", "gui/rubrics", "gui/answer_keys", "gui/history", "gui/settings", "gui/gradebook",
     "gui/classroom", "gui/home"],
    ["gui/capture"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"penrova/([a-z_]+(?:/[a-z_]+)?)/')
# Qt may only be included from the window's side.
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<Q")


def unit_of(parts: tuple[str, ...]) -> str:
    """The folder a path belongs to: a top folder, or gui/<feature>."""
    if parts[0] == "gui" and len(parts) > 2:
        return f"gui/{parts[1]}"
    return parts[0]


def is_window_side(unit: str) -> bool:
    return unit == "app" or unit.startswith("gui/")


def find_cycle(edges: dict[str, set[str]]) -> list[str]:
    """One circle of folders including each other, or an empty list."""
    state: dict[str, int] = {}
    stack: list[str] = []

    def visit(node: str) -> list[str]:
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return []

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return []


def check(src: pathlib.Path) -> list[str]:
    problems = []
    edges: dict[str, set[str]] = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = unit_of(path.relative_to(src).parts)
        if folder not in RANK:
            problems.append(f"{path}: folder '{folder}' has no layer in tests/tools/check_layers.py")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                target = match.group(1)
                if not target.startswith("gui/"):
                    target = target.split("/")[0]
                if target not in RANK:
                    problems.append(f"{path}:{number}: includes 'penrova/{target}/', which has no layer")
                    continue
                if RANK[target] > RANK[folder]:
                    problems.append(f"{path}:{number}: '{folder}' may not include the higher layer '{target}'")
                if target != folder:
                    edges.setdefault(folder, set()).add(target)
            elif QT_INCLUDE.match(line) and not is_window_side(folder):
                problems.append(f"{path}:{number}: '{folder}' is GUI-free and may not include Qt")
    cycle = find_cycle(edges)
    if cycle:
        problems.append("folders include each other in a circle: " + " -> ".join(cycle))
    return problems


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src/penrova")
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layers ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
