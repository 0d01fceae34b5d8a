#!/usr/bin/env python3
"""Runs a window test on a real X display with a screen reader attached: a
private Xvfb on a free display, a private D-Bus session with the AT-SPI
accessibility bus (at-spi2-core), Qt's xcb platform with its accessibility
bridge on, and screen_reader_client.py reading the test's window over AT-SPI
for as long as the test runs. Nothing of the machine's own display or buses
is used, so it runs headless under ctest.

    with_screen_reader.py <test program> [its arguments...]

The test finds the client's progress file in PENROVA_SCREEN_READER_PROGRESS.
Exits with the test's code; 1 when the client failed; 128 + n when the test
was ended by signal n (a crash).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TEST_TIMEOUT_S = 540  # a guard only: about 35 s alone, several times that in a loaded sanitizer build


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.05)


def client_python():
    """An interpreter that has the AT-SPI bindings (Debian installs them for its own python3)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return candidate
    raise RuntimeError("no python3 with the AT-SPI bindings (install python3-pyatspi)")


def start_xvfb(env):
    """Xvfb on a display it picks itself (-displayfd), so parallel runs never meet."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
    return xvfb, ":" + number.decode().strip()


def start_session_bus(env):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise RuntimeError("the D-Bus session bus did not start")
    return bus, address


def accessibility_bus_up(env):
    return subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def enable_accessibility(env):
    # What a desktop's accessibility switch sets; Qt and the client both read it.
    for prop in ("IsEnabled", "ScreenReaderEnabled"):
        subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:" + prop,
                        "variant:boolean:true"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process, seconds=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "dbus-daemon", "dbus-send"):
        if shutil.which(tool) is None:
            print("missing %s (scripts/penrova.sh test installs it)" % tool)
            return 1
    if not os.access(BUS_LAUNCHER, os.X_OK):
        print("missing %s (install at-spi2-core)" % BUS_LAUNCHER)
        return 1
    python = client_python()
    # Stopped from outside (a ctest timeout, say): still take down what was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    started = []
    runtime = tempfile.mkdtemp(prefix="penrova-a11y-")
    os.chmod(runtime, 0o700)
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        env["XDG_RUNTIME_DIR"] = runtime
        xvfb, display = start_xvfb(env)
        started.append(xvfb)
        env["DISPLAY"] = display
        bus, address = start_session_bus(env)
        started.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        started.append(launcher)
        wait_until(lambda: accessibility_bus_up(env), 20, "the AT-SPI bus")
        enable_accessibility(env)

        progress = os.path.join(runtime, "screen-reader-progress")
        crash_log = os.path.join(runtime, "crash-signal.log")
        test_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                        PENROVA_SCREEN_READER_PROGRESS=progress, PENROVA_SCREEN_READER_CRASH_LOG=crash_log)
        if "ASAN_OPTIONS" in test_env:
            # libxkbcommon-x11 copies the keyboard's names off the X server with
            # strndup(name, length), names with no terminating zero: legal, but
            # strict string checks read on to a zero. Only xcb start-up meets it.
            test_env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        test = subprocess.Popen(sys.argv[1:], env=test_env)
        started.append(test)
        client = subprocess.Popen([python, os.path.join(HERE, "screen_reader_client.py"), str(test.pid), progress],
                                  env=env)
        started.append(client)
        try:
            code = test.wait(timeout=TEST_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            print("the test did not finish in %d s" % TEST_TIMEOUT_S)
            stop(test)
            return 1
        if client.poll() is None:
            client.send_signal(signal.SIGTERM)
        try:
            client_code = client.wait(timeout=10)
        except subprocess.TimeoutExpired:
            client.kill()
            client_code = 1
        if code < 0:
            print("the test was ended by signal %d (%s) while the screen reader read it"
                  % (-code, signal.Signals(-code).name))
            if os.path.exists(crash_log):
                with open(crash_log, errors="replace") as f:
                    print(f.read())
            return 128 - code
        # 3: it saw the application leave; -SIGTERM: the stop asked for above came while it was exiting anyway.
        if code == 0 and client_code not in (0, 3, -signal.SIGTERM):
            print("the screen reader client failed with code %d" % client_code)
            return 1
        return code
    except RuntimeError as e:
        print(e)
        return 1
    finally:
        for process in reversed(started):
            stop(process)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
