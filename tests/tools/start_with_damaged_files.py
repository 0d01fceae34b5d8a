#!/usr/bin/env python3
"""Starts the real program with every stored JSON file holding a member nested
80,000 levels deep (once a stack overflow at every start) and checks that it
is still running a few seconds later, with config.json kept aside as damaged
and both queue files set aside as "{name}.bad" (their papers and jobs kept).

    start_with_damaged_files.py <penrova executable>
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

DEEP = "[" * 80000 + "]" * 80000
CONFIG = '{"ui_scale": 1.25, "x": %s}' % DEEP


def main() -> int:
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, ".penrova")
        os.makedirs(data)
        files = {"config.json": CONFIG, "capture_queue.json": "[%s]" % DEEP, "file_queue.json": "[%s]" % DEEP}
        for name, text in files.items():
            with open(os.path.join(data, name), "w") as f:
                f.write(text)
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen")
        child = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline and child.poll() is None:
            time.sleep(0.1)
        if child.poll() is not None:
            output = child.stdout.read().decode(errors="replace")
            print("the program ended at start-up with code %s:\n%s" % (child.returncode, output[-2000:]))
            return 1
        child.send_signal(signal.SIGTERM)
        child.wait(timeout=30)
        bad = os.path.join(data, "config.json.bad")
        if not os.path.exists(bad) or open(bad).read() != CONFIG:
            print("config.json was not kept aside as config.json.bad")
            return 1
        for name in ("capture_queue.json", "file_queue.json"):
            kept = os.path.join(data, name + ".bad")
            if not os.path.exists(kept) or open(kept).read() != files[name]:
                print("%s was not set aside as %s.bad" % (name, name))
                return 1
    print("started and kept running with every stored file nested 80,000 levels deep")
    return 0


if __name__ == "__main__":
    sys.exit(main())
