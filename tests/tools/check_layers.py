#!/usr/bin/env python3
"""Fails when a unit under src/penrova includes one from a higher layer.

Each folder of src/penrova has a layer; a file may include units of its own
layer or of any lower one. ARCHITECTURE.md explains the layers. A new folder
must be given a layer here before anything in it builds a test run.
"""
import pathlib
import re
import sys

LAYERS = [
    ["foundation"],
    ["http", "cvio", "docx", "grade_scale"],
    ["storage", "answer_key_import", "gradebook"],
    ["ai_grader", "name_match", "report_export", "camera", "backup", "jobs", "rubric_import",
     "answer_key_export"],
    ["filing", "queue_manager", "submission"],
    ["capture", "shell", "settings", "rubric_editor", "upload", "history_view",
     "answer_key_editor", "file_queue"],
    ["ui"],
    ["pages"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"penrova/([a-z_]+)/')
# Qt may only be included from the window layers.
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<Q")
QT_LAYERS = {"ui", "pages", "app"}


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            problems.append(f"{path}: folder '{folder}' has no layer in tests/tools/check_layers.py")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                target = match.group(1)
                if target not in RANK:
                    problems.append(f"{path}:{number}: includes 'penrova/{target}/', which has no layer")
                elif RANK[target] > RANK[folder]:
                    problems.append(f"{path}:{number}: '{folder}' may not include the higher layer '{target}'")
            elif QT_INCLUDE.match(line) and folder not in QT_LAYERS:
                problems.append(f"{path}:{number}: '{folder}' is GUI-free and may not include Qt")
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
