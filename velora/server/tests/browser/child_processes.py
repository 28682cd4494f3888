"""Programs a browser test starts (the application, nginx, the browser's
driver) and the bounded waits on them.

Each program runs in a process group of its own, so that stopping it also
stops what it started, such as the browser and its helper processes, and
every program still running is stopped when the test ends, whether it
passed, failed, raised or was sent SIGTERM (CTest's time-out) or SIGINT.
"""

import os
import signal
import socket
import subprocess
import time


class WaitTimedOut(AssertionError):
    pass


def wait_for(what, seconds, probe, interval=0.05):
    """Answers probe()'s first true answer within the seconds given, or
    fails naming what was waited for. An exception from probe counts as a
    false answer until the last try, which raises it."""
    end = time.monotonic() + seconds
    while True:
        last = time.monotonic() >= end
        try:
            answer = probe()
            if answer:
                return answer
        except Exception:
            if last:
                raise
        if last:
            raise WaitTimedOut("waited %.0f s for %s" % (seconds, what))
        time.sleep(interval)


def free_port():
    """A TCP port on 127.0.0.1 that nothing listened on a moment ago."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def free_ports(count):
    """count different ports as free_port finds them."""
    ports = []
    while len(ports) < count:
        port = free_port()
        if port not in ports:
            ports.append(port)
    return ports


def port_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def exit_on_signals():
    """Turns SIGTERM, SIGINT and SIGHUP into SystemExit, so that the
    with-blocks and finally-clauses that stop the programs run."""
    def leave(number, _frame):
        # Once: a second signal must not cut the stopping short.
        for other in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(other, signal.SIG_IGN)
        raise SystemExit(128 + number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, leave)


class Children:
    """The programs one test started; used as a with-block, it stops every
    one still running as the block ends."""

    def __init__(self):
        self.running = []

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        self.stop_all()
        return False

    def start(self, argv, log_path, env=None, cwd=None):
        """Starts argv with its standard output and error in log_path and
        no standard input."""
        with open(log_path, "ab") as log:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       env=env, cwd=cwd, start_new_session=True)
        self.running.append(process)
        return process

    def stop(self, process, grace=5.0):
        """SIGTERM to the program's group, SIGKILL to what is left of it
        after grace seconds; answers the program's exit status."""
        if process in self.running:
            self.running.remove(process)
        _signal_group(process, signal.SIGTERM)
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
        # Whatever of the group outlived its leader goes too.
        _signal_group(process, signal.SIGKILL)
        try:
            return process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            return None

    def stop_all(self):
        for process in reversed(list(self.running)):
            self.stop(process)


def _signal_group(process, number):
    try:
        os.killpg(process.pid, number)
    except (ProcessLookupError, PermissionError):
        pass
