#!/usr/bin/env python3
"""Packs the tree the test command already built into its Debian package and
checks the package with Debian's own tools: its files and control fields
(dpkg-deb), the menu entry (desktop-file-validate), the AppStream metadata
(appstreamcli) and lintian, which must report no error. Nothing is rebuilt:
cpack installs what the build folder holds into a scratch folder.
"""
import argparse
import gzip
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

# Every file of the package, with its mode. Anything more (a test program, a
# header, a file from the build folder) is a fault too.
EXPECTED_FILES = {
    "usr/bin/penrova": 0o755,
    "usr/lib/penrova/libpenrova_cvio.so": 0o644,
    "usr/share/applications/ostrel-gradebook.desktop": 0o644,
    "usr/share/icons/hicolor/scalable/apps/ostrel-gradebook.svg": 0o644,
    "usr/share/icons/hicolor/48x48/apps/ostrel-gradebook.png": 0o644,
    "usr/share/icons/hicolor/128x128/apps/ostrel-gradebook.png": 0o644,
    "usr/share/icons/hicolor/256x256/apps/ostrel-gradebook.png": 0o644,
    "usr/share/metainfo/org.ostrel.GradeBook.metainfo.xml": 0o644,
    "usr/share/man/man1/penrova.1.gz": 0o644,
    "usr/share/doc/penrova/copyright": 0o644,
    "usr/share/doc/penrova/changelog.gz": 0o644,
    "usr/share/doc/penrova/copyright.mupdf": 0o644,
}
# Packages the program needs that no linked library names (Qt opens its
# display plugins at run time).
RUN_TIME_ONLY_DEPENDS = {"qt6-qpa-plugins"}
# Libraries the program opens on first use instead of linking them, so they stay
# out of its start-up; the package that holds each must still be depended on.
OPENED_ON_FIRST_USE = {"libcurl.so.4"}
# Which Debian package each tool comes from, for the message when one is missing.
TOOLS = {"dpkg-deb": "dpkg", "cpack": "cmake", "desktop-file-validate": "desktop-file-utils",
         "appstreamcli": "appstream", "lintian": "lintian", "readelf": "binutils", "dpkg-shlibdeps": "dpkg-dev"}

failures: list[str] = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(*args: str, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def build_package(build_dir: pathlib.Path, out_dir: pathlib.Path) -> pathlib.Path:
    started = time.monotonic()
    result = run("cpack", "-G", "DEB", "--config", str(build_dir / "CPackConfig.cmake"), "-B", str(out_dir))
    if result.returncode != 0:
        sys.exit(f"cpack failed:\n{result.stdout}\n{result.stderr}")
    debs = list(out_dir.glob("penrova_*.deb"))
    if len(debs) != 1:
        sys.exit(f"cpack made {debs}, not one penrova_*.deb:\n{result.stdout}")
    print(f"cpack: {debs[0].name} in {time.monotonic() - started:.1f} s")
    return debs[0]


def package_names(field: str) -> dict[str, str]:
    """'libc6 (>= 2.34), libfoo1 | libbar1' -> {'libc6': '(>= 2.34)', 'libfoo1': '', 'libbar1': ''}."""
    names = {}
    for alternative in re.split(r"[,|]", field):
        match = re.match(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\w+)?\s*(\(.*\))?\s*$", alternative)
        if match:
            names[match.group(1)] = match.group(2) or ""
    return names


def needed_libraries(elf: pathlib.Path) -> list[str]:
    dynamic = run("readelf", "-d", str(elf)).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def linked_paths(elf: pathlib.Path) -> dict[str, str]:
    """Each library the dynamic linker loads for `elf`, by name, as ldd resolves it."""
    paths = {}
    for line in run("ldd", str(elf)).stdout.splitlines():
        match = re.match(r"\s*(\S+) => (/\S+)", line)
        if match:
            paths[match.group(1)] = match.group(2)
    return paths


def system_library_path(soname: str, beside: dict[str, str]) -> str:
    """Where the dynamic linker finds a library by its name (ldconfig's list), in
    the folder of the libraries in `beside` (so of the same architecture)."""
    folders = {str(pathlib.Path(path).parent) for path in beside.values()}
    ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"  # /sbin is not on every user's PATH
    for line in run(ldconfig, "-p").stdout.splitlines():
        match = re.match(r"\s*(\S+) \(.*\) => (/\S+)", line)
        if match and match.group(1) == soname and str(pathlib.Path(match.group(2)).parent) in folders:
            return match.group(2)
    return soname


def owning_package(path: str) -> str:
    """The installed package holding a library (with or without the merged /usr prefix)."""
    alternate = path.removeprefix("/usr") if path.startswith("/usr/") else "/usr" + path
    for candidate in (path, alternate, str(pathlib.Path(path).resolve())):
        owner = run("dpkg-query", "-S", candidate)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0].split(",")[0].strip()
    return ""


def check_contents(deb: pathlib.Path) -> None:
    listing = run("dpkg-deb", "-c", str(deb)).stdout.splitlines()
    files = {}
    for line in listing:
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5].split(" -> ")[0]
        path = path.removeprefix("./").rstrip("/")
        check(owner == "root/root", f"{path} belongs to {owner}, not root/root")
        if mode.startswith("-"):
            bits = sum(1 << (8 - i) for i, c in enumerate(mode[1:10]) if c != "-")
            files[path] = bits
        elif mode.startswith("d"):
            check(mode == "drwxr-xr-x", f"folder {path} has mode {mode}")
    check(set(files) == set(EXPECTED_FILES),
          f"package files differ: extra {sorted(set(files) - set(EXPECTED_FILES))}, "
          f"missing {sorted(set(EXPECTED_FILES) - set(files))}")
    for path, mode in EXPECTED_FILES.items():
        if path in files:
            check(files[path] == mode, f"{path} has mode {oct(files[path])}, not {oct(mode)}")


def check_control(deb: pathlib.Path, root: pathlib.Path, version: str) -> None:
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority", "Depends",
                 "Recommends", "Description", "Installed-Size"):
        fields[name] = run("dpkg-deb", "-f", str(deb), name).stdout.strip()
    check(fields["Package"] == "penrova", f"Package is {fields['Package']!r}")
    check(fields["Version"] == version, f"Version is {fields['Version']!r}, the build is {version}")
    arch = run("dpkg", "--print-architecture").stdout.strip()
    check(fields["Architecture"] == arch, f"Architecture is {fields['Architecture']!r}, not {arch}")
    check(fields["Section"] == "education", f"Section is {fields['Section']!r}")
    check(re.fullmatch(r".+ <[^@\s]+@[^@\s]+>", fields["Maintainer"]) is not None,
          f"Maintainer {fields['Maintainer']!r} is not a name with an address")
    check(fields["Description"].lower().startswith("grade students") and "\n" in fields["Description"],
          f"Description lacks a summary and a long text: {fields['Description']!r}")
    check(fields["Installed-Size"].isdigit() and int(fields["Installed-Size"]) > 1000,
          f"Installed-Size is {fields['Installed-Size']!r}")

    # dpkg-shlibdeps, not a hand-written list: every library the two programs
    # link is owned by a package the Depends field names, with a lowest version.
    depends = package_names(fields["Depends"])
    print("Depends:", fields["Depends"])
    seen = set(RUN_TIME_ONLY_DEPENDS)

    def check_owner(soname: str, path: str, use: str) -> None:
        owner = owning_package(path)
        check(owner != "", f"no installed package holds {soname}, which {use}")
        if owner:
            seen.add(owner)
            check(owner in depends, f"Depends lacks {owner}, which holds {soname} ({use})")
            if owner in depends:
                check(depends[owner].startswith("(>="), f"Depends names {owner} without a lowest version")

    for elf in ("usr/bin/penrova", "usr/lib/penrova/libpenrova_cvio.so"):
        needed = needed_libraries(root / elf)
        check(bool(needed), f"{elf} names no shared library")
        paths = linked_paths(root / elf)
        for soname in needed:
            check_owner(soname, paths.get(soname, soname), f"{elf} links")
    program_needs = needed_libraries(root / "usr/bin/penrova")
    for soname in sorted(OPENED_ON_FIRST_USE):
        check(soname not in program_needs, f"usr/bin/penrova links {soname}, which it should open on first use")
        check_owner(soname, system_library_path(soname, linked_paths(root / "usr/bin/penrova")), "the program opens")
    check(set(depends) <= seen, f"Depends names packages no library needs: {sorted(set(depends) - seen)}")
    for name in RUN_TIME_ONLY_DEPENDS:
        check(name in depends, f"Depends lacks {name}")


def check_desktop_entry(root: pathlib.Path) -> None:
    entry = root / "usr/share/applications/ostrel-gradebook.desktop"
    result = run("desktop-file-validate", str(entry))
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate: {result.stdout}{result.stderr}")
    keys = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
    check(keys.get("Name") == "Ostrel GradeBook", f"Name is {keys.get('Name')!r}")
    check(bool(keys.get("Comment")), "the entry has no Comment")
    check("Education" in keys.get("Categories", "").split(";"), f"Categories are {keys.get('Categories')!r}")
    check(keys.get("Exec", "").split()[0:1] == ["penrova"] and (root / "usr/bin/penrova").is_file(),
          f"Exec={keys.get('Exec')!r} is not the packaged program")
    icon = keys.get("Icon", "")
    check((root / f"usr/share/icons/hicolor/scalable/apps/{icon}.svg").is_file(), f"no scalable icon {icon!r}")
    for size in (48, 128, 256):
        png = root / f"usr/share/icons/hicolor/{size}x{size}/apps/{icon}.png"
        data = png.read_bytes() if png.is_file() else b""
        check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{png.name} at {size} is not a PNG")
        if data[:8] == b"\x89PNG\r\n\x1a\n":
            width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
            check((width, height) == (size, size), f"the {size}x{size} icon is {width}x{height}")
    svg = ET.parse(root / f"usr/share/icons/hicolor/scalable/apps/{icon}.svg").getroot()
    check(svg.tag == "{http://www.w3.org/2000/svg}svg", f"the scalable icon's root is {svg.tag}")


def check_metainfo(root: pathlib.Path, version: str) -> None:
    metainfo = root / "usr/share/metainfo/org.ostrel.GradeBook.metainfo.xml"
    result = run("appstreamcli", "validate", "--no-net", "--no-color", str(metainfo))
    check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
    component = ET.parse(metainfo).getroot()
    check(component.findtext("launchable") == "ostrel-gradebook.desktop", "the launchable is not the menu entry")
    check(component.findtext("summary", "") != "", "no summary")
    check(component.find("description") is not None, "no description")
    check(len(component.findall("screenshots/screenshot/image")) >= 1, "no screenshot listed")
    check(component.find("content_rating") is not None, "no content rating")
    check(component.findtext("project_license", "") != "", "no licence")
    releases = [r.get("version") for r in component.findall("releases/release")]
    check(releases[:1] == [version], f"the newest release is {releases[:1]}, the build is {version}")


def check_program_and_manual(root: pathlib.Path, version: str, home: pathlib.Path) -> None:
    program = str(root / "usr/bin/penrova")
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
    shown = run(program, "--version", env=env, timeout=60)
    check(shown.returncode == 0 and shown.stdout == f"penrova (Ostrel GradeBook) {version}\n",
          f"--version printed {shown.stdout!r} (exit {shown.returncode}) {shown.stderr}")
    helped = run(program, "--help", env=env, timeout=60)
    check(helped.returncode == 0 and helped.stdout.startswith("Usage: penrova"), f"--help printed {helped.stdout!r}")
    check(f"  {home}/.penrova\n" in helped.stdout, "--help does not name the user's ~/.penrova")
    check(not (home / ".penrova").exists(), "--help or --version made a data folder")
    manual = gzip.decompress((root / "usr/share/man/man1/penrova.1.gz").read_bytes()).decode()
    check(f'"penrova {version}"' in manual.splitlines()[0], f"the manual page is for another version: {manual[:80]}")
    for option in re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", helped.stdout.split("\n\n")[1]):
        check(option.replace("-", r"\-") in manual, f"the manual page does not describe {option}")
    changelog = gzip.decompress((root / "usr/share/doc/penrova/changelog.gz").read_bytes()).decode()
    check(changelog.startswith(f"penrova ({version})"), f"the changelog starts {changelog.splitlines()[0]!r}")


def check_lintian(deb: pathlib.Path) -> None:
    started = time.monotonic()
    result = run("lintian", "--no-tag-display-limit", "--fail-on", "error", str(deb), timeout=500)
    print(f"lintian ({time.monotonic() - started:.1f} s):\n{result.stdout}{result.stderr}")
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(result.returncode == 0 and not errors, f"lintian reports errors: {errors or result.stderr}")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    missing = [f"{tool} ({package})" for tool, package in TOOLS.items() if not shutil.which(tool)]
    if missing:
        sys.exit("missing tools: " + ", ".join(missing) + "; bash scripts/penrova.sh test installs them")
    with tempfile.TemporaryDirectory(prefix="penrova-package-") as scratch:
        scratch = pathlib.Path(scratch)
        deb = build_package(args.build_dir, scratch / "out")
        root = scratch / "root"
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        home = scratch / "home"
        home.mkdir()
        check_contents(deb)
        check_control(deb, root, args.version)
        check_desktop_entry(root)
        check_metainfo(root, args.version)
        check_program_and_manual(root, args.version, home)
        check_lintian(deb)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("the package is complete and clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
