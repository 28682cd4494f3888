#!/usr/bin/env python3
"""hivebox_concurrent.py BUILD_DIR

Hivebox with four worker threads, used at once by six clients that each
save their own item again and again as a browser does (the list, the
item's link, the form posted with a new quantity, the redirection to the
list followed) and by two clients that read the list meanwhile, each
client in a session of its own. Every save is answered by the
redirection to a list that shows it, every list holds the ten items, and
at the end the database and a new session's list hold each item's last
quantity. Built with ThreadSanitizer, Hivebox reports any race it meets
on its output, which fails the test. Every wait is bounded and Hivebox is
stopped however the test ends.
"""

import html
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../../.."))
SAVERS = 6  # items 1 to 6, one each
READERS = 2
ROUNDS = 4
TIMEOUT = 60  # seconds a request may take, sanitizers and a busy machine included


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


opener = urllib.request.build_opener(NoRedirect)


def fetch(url, form=None):
    """(status, headers, text) of a GET, or of a POST of the form."""
    data = urllib.parse.urlencode(form).encode() if form is not None else None
    try:
        with opener.open(urllib.request.Request(url, data=data), timeout=TIMEOUT) as answer:
            return answer.status, answer.headers, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read().decode(errors="replace")


def rows(page):
    """(href, name, quantity) of each row of a list page."""
    found = re.findall(r'<tr><td><[aA] href="([^"]*)">(.*?)</a></td><td class="number">(\d+)</td></tr>', page)
    return [(html.unescape(href), html.unescape(name), int(quantity)) for href, name, quantity in found]


class Client(threading.Thread):
    def __init__(self, base, entry, item):
        super().__init__()
        self.base, self.entry, self.item = base, entry, item
        self.failure = None
        self.last = None

    def absolute(self, url):
        return url if url.startswith("http") else self.base + url

    def list_page(self, url):
        status, _, page = fetch(self.absolute(url))
        if status != 200 or len(rows(page)) != 10:
            raise AssertionError("a list answered %d with %d rows: %s" % (status, len(rows(page)), page[:400]))
        return page

    def save(self, page, quantity):
        href, name, _ = rows(page)[self.item - 1]
        status, _, form = fetch(self.absolute(href))
        action = re.search(r'<form[^>]*action="([^"]*)"', form, re.IGNORECASE)
        if status != 200 or not action:
            raise AssertionError("item %d's link answered %d: %s" % (self.item, status, form))
        status, headers, body = fetch(self.absolute(html.unescape(action.group(1))),
                                      {"name": name, "quantity": str(quantity), "save": "Save"})
        if status != 303:
            raise AssertionError("saving item %d answered %d: %s" % (self.item, status, body[:400]))
        page = self.list_page(headers["location"])
        shown = rows(page)[self.item - 1][2]
        if shown != quantity:
            raise AssertionError("after saving %d the list shows item %d at %d" % (quantity, self.item, shown))
        return page

    def run(self):
        try:
            page = self.list_page(self.entry)
            for round in range(ROUNDS):
                if self.item:
                    self.last = 1000 * self.item + round
                    page = self.save(page, self.last)
                else:
                    # A reader reads the list again in its session, as the
                    # redirection after a save does.
                    session = re.search(r"/vc/([^/]+)/", rows(page)[0][0]).group(1)
                    page = self.list_page("%s.vla/wa/Items/list?vlsid=%s" % (self.entry, session))
        except Exception as error:  # reported by the main thread
            self.failure = "client %d: %s" % (self.item, error)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="hiveboxconc")
    out_path = os.path.join(work, "out")
    port = free_port()
    env = dict(os.environ, HIVEBOX_DATA=os.path.join(work, "data"))
    env["TSAN_OPTIONS"] = (env.get("TSAN_OPTIONS", "") + " halt_on_error=1 suppressions=%s/scripts/tsan.supp"
                           % SOURCE).strip()
    with open(out_path, "w") as out:
        hivebox = subprocess.Popen([os.path.join(SOURCE, "scripts/hivebox"), build, "-VLPort", str(port),
                                    "-VLWorkerThreadCount", "4"], stdout=out, stderr=subprocess.STDOUT, env=env)
    failures = []
    try:
        deadline = time.time() + 120
        while "Your application's URL is:" not in open(out_path).read():
            if hivebox.poll() is not None or time.time() > deadline:
                raise SystemExit("FAIL: Hivebox did not start:\n" + open(out_path).read())
            time.sleep(0.1)
        base = "http://127.0.0.1:%d" % port
        entry = base + "/cgi-bin/Velora/Hivebox"
        clients = [Client(base, entry, item) for item in range(1, SAVERS + 1)]
        clients += [Client(base, entry, 0) for _ in range(READERS)]
        for client in clients:
            client.start()
        for client in clients:
            client.join(TIMEOUT * (3 * ROUNDS + 2))
            if client.is_alive():
                failures.append("client %d did not end" % client.item)
            elif client.failure:
                failures.append(client.failure)
        if not failures:
            final = {name: quantity for _, name, quantity in rows(fetch(entry)[2])}
            database = sqlite3.connect(os.path.join(work, "data", "hivebox.sqlite"))
            for client in clients[:SAVERS]:
                number, wanted = client.item, client.last
                stored = database.execute('SELECT "NAME", "QUANTITY" FROM "ITEM" WHERE "NUMBER" = ?',
                                          (number,)).fetchone()
                if stored[1] != wanted or final.get(stored[0]) != wanted:
                    failures.append("item %d: %d wanted, %s stored, %s listed" % (number, wanted, stored[1],
                                                                                   final.get(stored[0])))
    finally:
        hivebox.terminate()
        try:
            hivebox.wait(30)
        except subprocess.TimeoutExpired:
            hivebox.kill()
            hivebox.wait()
    output = open(out_path).read()
    if "ThreadSanitizer" in output:
        failures.append("ThreadSanitizer reported:\n" + output)
    subprocess.run(["rm", "-rf", work])
    if failures:
        print("FAIL:\n" + "\n".join(failures))
        print("---- Hivebox's output:\n" + output[-20000:])
        return 1
    print("%d clients saved and read the list at once; every save shows, nothing raced" % len(clients))
    return 0


if __name__ == "__main__":
    sys.exit(main())
