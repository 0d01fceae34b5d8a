#!/usr/bin/env python3
"""Fails when the Windows build files drift from the CMake build.

vcpkg.json must give every package the CMake files look for (find_package and
pkg_check_modules) a port, list each such port as a dependency (the tests'
and benchmarks' ports under their features), and list no port nothing looks
for. CMakePresets.json may only set PENROVA_ options the build has, and a
preset that builds the tests or benchmarks must ask vcpkg for their ports.
"""
import json
import pathlib
import re
import sys

FIND_PACKAGE = re.compile(r"^\s*find_package\(\s*([A-Za-z0-9_]+)", re.M)
PKG_CHECK = re.compile(r"^\s*pkg_check_modules\(\s*\w+((?:\s+[^)\s]+)+)\s*\)", re.M)
PKG_KEYWORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"}
OPTION = re.compile(r"^\s*(?:option\(\s*(PENROVA_\w+)|set\(\s*(PENROVA_\w+)[^)]*\bCACHE\b)", re.M)
# Which feature of vcpkg.json holds the ports of which folder's CMake file.
FEATURE_OF_FOLDER = {"tests": "tests", "bench": "bench"}


def port_name(entry) -> str:
    return entry if isinstance(entry, str) else entry["name"]


def cmake_files(root: pathlib.Path) -> list[pathlib.Path]:
    files = [root / "CMakeLists.txt", *sorted((root / "cmake").glob("*.cmake"))]
    for folder in ("tests", "bench", "fuzz"):
        files += sorted((root / folder).rglob("CMakeLists.txt"))
    return [f for f in files if f.is_file()]


def wanted_packages(text: str) -> list[str]:
    names = FIND_PACKAGE.findall(text)
    for arguments in PKG_CHECK.findall(text):
        for word in arguments.split():
            if word not in PKG_KEYWORDS:
                names.append(re.split(r"[<>=]", word)[0])
    return names


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    manifest = json.loads((root / "vcpkg.json").read_text())
    presets = json.loads((root / "CMakePresets.json").read_text())
    ports, system, not_ported = manifest["$ports"], set(manifest["$system"]), manifest["$not-ported"]
    listed = {None: {port_name(d) for d in manifest["dependencies"]}}
    for feature, body in manifest.get("features", {}).items():
        listed[feature] = {port_name(d) for d in body["dependencies"]}
    all_listed = set().union(*listed.values())
    problems = []

    used_ports = set()
    options = set()
    for path in cmake_files(root):
        text = path.read_text()
        options.update(a or b for a, b in OPTION.findall(text))
        relative = path.relative_to(root)
        feature = FEATURE_OF_FOLDER.get(relative.parts[0]) if len(relative.parts) > 1 else None
        for name in wanted_packages(text):
            if name in system or name in not_ported:
                continue
            if name not in ports:
                problems.append(f"{relative} looks for {name}, which vcpkg.json gives no port ($ports)")
                continue
            port = ports[name]
            used_ports.add(port)
            # A port the application needs must not hide under a feature; the
            # tests may use the application's ports.
            if port not in listed[None] and port not in listed.get(feature, set()):
                where = f"the \"{feature}\" feature" if feature else "the dependencies"
                problems.append(f"{relative} needs {name}: port {port} is not in vcpkg.json ({where})")
    for port in sorted(all_listed - used_ports):
        problems.append(f"vcpkg.json lists {port}, which no CMake file looks for")
    for name, port in ports.items():
        if port not in all_listed:
            problems.append(f"$ports maps {name} to {port}, which vcpkg.json does not list")

    by_name = {p["name"]: p for p in presets["configurePresets"]}

    def resolved(preset) -> dict:
        """The preset with what it inherits filled in (its own values win)."""
        parents = preset.get("inherits", [])
        merged = {"cacheVariables": {}}
        for parent in [parents] if isinstance(parents, str) else parents:
            inherited = resolved(by_name[parent])
            merged = {**merged, **inherited, "cacheVariables": {**merged["cacheVariables"],
                                                                  **inherited["cacheVariables"]}}
        own = {k: v for k, v in preset.items() if k != "hidden"}
        return {**merged, **own, "cacheVariables": {**merged["cacheVariables"], **preset.get("cacheVariables", {})}}

    for preset in presets["configurePresets"]:
        full = resolved(preset)
        cache = full["cacheVariables"]
        for key in cache:
            if key.startswith("PENROVA_") and key not in options:
                problems.append(f"preset {preset['name']} sets {key}, which the CMake build does not have")
        if preset.get("hidden"):
            continue
        if not full.get("toolchainFile", cache.get("CMAKE_TOOLCHAIN_FILE", "")).endswith("vcpkg.cmake"):
            problems.append(f"preset {preset['name']} does not use vcpkg's toolchain file")
        features = set(filter(None, cache.get("VCPKG_MANIFEST_FEATURES", "").split(";")))
        for option, feature in (("PENROVA_BUILD_TESTS", "tests"), ("PENROVA_BUILD_BENCH", "bench")):
            builds = cache.get(option, "ON").upper() not in ("OFF", "0", "FALSE", "NO")
            if builds != (feature in features):
                problems.append(f"preset {preset['name']}: {option} is {cache.get(option, 'ON (default)')} "
                                f"but the \"{feature}\" vcpkg feature is {'on' if feature in features else 'off'}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
