#!/usr/bin/python3
"""An AT-SPI client standing in for a screen reader: it finds the application
with the given process id on the accessibility bus and, until it is stopped,
keeps reading its window the way one does: every showing object's name, role,
states, description, parent, place under its parent and children, walked
again and again, and on every event (children added or removed, states and
names changed) the event's object and the child it names, at once.

Nothing is cached on this side: every read is a request the application
answers. A read of an object that has gone is an error the client counts and
goes on from, as a screen reader does.

    screen_reader_client.py <pid> <progress file>

The progress file holds "walks N reads N events N gone N", rewritten after
every walk (the window test waits on it). Exits 0 on SIGTERM, 3 when the
application left the bus while it was being read.
"""
import os
import signal
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = (
    "object:children-changed",
    "object:state-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-parent",
    "object:visible-data-changed",
    "window:activate",
)
# How deep a walk reads below an object that is not showing.
HIDDEN_DEPTH = 2
# One walk reads at most this many objects, so events are heard in between.
WALK_LIMIT = 4000


def parent_pid(pid):
    """The parent of `pid` (the application may run under a debugger the harness started)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return -1


class Client:
    def __init__(self, pid, progress):
        self.pid = pid
        self.progress = progress
        self.app = None
        self.walks = self.reads = self.events = self.gone = 0
        self.lost_app = False

    def find_app(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            try:
                app = desktop.get_child_at_index(i)
                if app is not None and self.pid in (app.get_process_id(), parent_pid(app.get_process_id())):
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except GLib.Error:
                continue
        return None

    def read(self, obj, whole=False):
        """What a screen reader says about one object (`whole`: with its place
        under its parent too); its children and whether it is showing, or
        nothing when it is gone."""
        try:
            obj.clear_cache()
            obj.get_name()
            obj.get_role()
            states = obj.get_state_set()
            if whole:
                obj.get_description()
                parent = obj.get_parent()
                if parent is not None:
                    parent.get_name()
                obj.get_index_in_parent()
            count = obj.get_child_count()
            children = [obj.get_child_at_index(i) for i in range(count)]
            self.reads += 1
            return children, states.contains(Atspi.StateType.SHOWING)
        except GLib.Error as e:
            self.gone += 1
            if os.environ.get("PENROVA_SCREEN_READER_VERBOSE"):
                print("gone:", e, flush=True)
            return [], False

    def walk(self):
        if self.app is None:
            self.app = self.find_app()
            if self.app is None:
                return
        start = self.reads
        began = time.monotonic()
        # (object, how many levels below the last showing object): what has
        # just been hidden is still read, a level or two deep, as a reader
        # catching up with a change does; whole hidden pages are not.
        todo = [(self.app, 0)]
        while todo and self.reads - start < WALK_LIMIT:
            obj, hidden_depth = todo.pop()
            if obj is None:
                continue
            children, showing = self.read(obj)
            depth = 0 if showing or obj is self.app else hidden_depth + 1
            if depth <= HIDDEN_DEPTH:
                todo.extend((child, depth) for child in children)
        self.walks += 1
        self.write_progress()
        if os.environ.get("PENROVA_SCREEN_READER_VERBOSE"):
            print("walk %d: %d objects in %.2f s" % (self.walks, self.reads - start, time.monotonic() - began),
                  flush=True)

    def on_event(self, event):
        self.events += 1
        if os.environ.get("PENROVA_SCREEN_READER_VERBOSE"):
            print("event:", event.type, flush=True)
        for obj in (event.source, event.any_data):
            if isinstance(obj, Atspi.Accessible):
                children, _ = self.read(obj, whole=True)
                for child in children[:8]:
                    if child is not None:
                        self.read(child)

    def write_progress(self):
        text = "walks %d reads %d events %d gone %d\n" % (self.walks, self.reads, self.events, self.gone)
        temp = self.progress + ".tmp"
        with open(temp, "w") as f:
            f.write(text)
        os.replace(temp, self.progress)

    def alive(self):
        try:
            os.kill(self.pid, 0)
            return True
        except OSError:
            return False


def main():
    pid, progress = int(sys.argv[1]), sys.argv[2]
    Atspi.init()
    client = Client(pid, progress)
    client.write_progress()
    listener = Atspi.EventListener.new(client.on_event)
    for kind in EVENTS:
        listener.register(kind)
    loop = GLib.MainLoop()

    def tick():
        if not client.alive():
            client.lost_app = True
            loop.quit()
            return False
        client.walk()
        return True

    def stop(*_):
        loop.quit()

    signal.signal(signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
    GLib.timeout_add(1, tick)
    started = time.monotonic()
    loop.run()
    signal.signal(signal.SIGTERM, signal.SIG_IGN)  # stopped already: a late stop is not a failure
    client.write_progress()
    print("screen reader client: %d walks, %d objects read, %d events, %d reads of objects gone, %.1f s"
          % (client.walks, client.reads, client.events, client.gone, time.monotonic() - started), flush=True)
    return 3 if client.lost_app else 0


if __name__ == "__main__":
    sys.exit(main())
