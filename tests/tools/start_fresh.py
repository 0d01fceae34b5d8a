#!/usr/bin/env python3
"""Starts the real program with a home folder it has never seen and checks that
the data folder it makes (students' names, marks and work, the API key) opens
for its owner alone, whatever writes into it first.

    start_fresh.py <penrova executable>
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time


def main() -> int:
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o755)
        data = os.path.join(home, ".penrova")
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen")
        old_mask = os.umask(0o022)  # the usual desktop umask, which would give 0755
        try:
            child = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        finally:
            os.umask(old_mask)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and child.poll() is None and \
                not os.path.exists(os.path.join(data, "file_queue.json")):
            time.sleep(0.1)
        running = child.poll() is None
        if running:
            child.send_signal(signal.SIGTERM)
            child.wait(timeout=30)
        if not running:
            print("the program ended at start-up with code %s" % child.returncode)
            return 1
        mode = stat.S_IMODE(os.stat(data).st_mode)
        if mode != 0o700:
            print("the data folder was made %o, not 700" % mode)
            return 1
    print("a fresh data folder is its owner's alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
