"""A small client of the WebDriver protocol (JSON over HTTP) for headless
Chromium through chromium-driver, with nothing but python3's standard
library.

    with Children() as children:
        driver = ChromeDriver(children, work_dir)
        browser = driver.new_browser()
        browser.open("http://127.0.0.1:8080/page")
        link = browser.find("a#next")
        link.click()
        browser.find("img#map").click_at(12, 7)
        png = browser.screenshot_png()
        browser.quit()

The programs come from the settings TARVO_CHROMIUM and TARVO_CHROMEDRIVER
when set, else "chromium" and "chromedriver" on PATH. The driver listens on the
loopback addresses only. Each browser is a new profile in a directory of its own,
so it starts without the cookies of any other; the machine has no network
beyond itself, so every feature that would reach out is switched off.
"""

import base64
import json
import os
import shutil
import tempfile
import urllib.error
import urllib.request

from child_processes import free_port, wait_for

# The key under which the protocol answers an element's reference.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(AssertionError):
    """An error answer of the driver: its error code and message."""

    def __init__(self, what, error, message):
        super().__init__("%s: %s: %s" % (what, error, message))
        self.error = error


def find_program(setting, *names):
    path = os.environ.get(setting)
    if path:
        return path
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise AssertionError("no %s on PATH and %s is not set (scripts/install-deps installs it)" % (names[0], setting))


def browser_arguments(profile, width, height):
    arguments = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-default-apps", "--disable-extensions", "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % (width, height), "--force-device-scale-factor=1"]
    # The browser refuses to start its sandbox as root.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments


class ChromeDriver:
    """chromium-driver on a free loopback port, started at once and
    stopped with the test's other programs."""

    def __init__(self, children, directory, start_seconds=30):
        self.children = children
        self.directory = directory
        self.chromium = find_program("TARVO_CHROMIUM", "chromium", "chromium-browser")
        program = find_program("TARVO_CHROMEDRIVER", "chromedriver")
        self.port = free_port()
        self.url = "http://127.0.0.1:%d" % self.port
        log = os.path.join(directory, "chromedriver.log")
        # Without --allowed-ips, which would open it to every interface, the
        # driver listens on the loopback addresses only.
        self.process = children.start([program, "--port=%d" % self.port, "--log-path=" + log],
                                      os.path.join(directory, "chromedriver.out"))
        wait_for("chromedriver to be ready on port %d" % self.port, start_seconds, self._ready)

    def _ready(self):
        if self.process.poll() is not None:
            raise AssertionError("chromedriver ended with status %s" % self.process.returncode)
        try:
            return request(self.url + "/status", "GET", None, timeout=2).get("ready")
        except (OSError, WebDriverError):
            return False

    def new_browser(self, width=1024, height=768):
        """A new browser session with a new, empty profile."""
        profile = tempfile.mkdtemp(prefix="profile-", dir=self.directory)
        capabilities = {"browserName": "chrome", "goog:chromeOptions": {
            "binary": self.chromium, "args": browser_arguments(profile, width, height)}}
        answer = request(self.url + "/session", "POST", {"capabilities": {"alwaysMatch": capabilities}}, timeout=60)
        return Browser(self.url + "/session/" + answer["sessionId"])


def request(url, method, body, timeout=30):
    """Sends one command and answers its "value"; an error answer raises."""
    data = None if body is None else json.dumps(body).encode()
    message = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with urllib.request.urlopen(message, timeout=timeout) as answer:
            value = json.loads(answer.read() or b"{}").get("value")
    except urllib.error.HTTPError as refused:
        try:
            value = json.loads(refused.read()).get("value") or {}
        except ValueError:
            value = {}
        raise WebDriverError("%s %s" % (method, url), value.get("error", refused.code),
                             value.get("message", "")) from None
    if isinstance(value, dict) and "error" in value:
        raise WebDriverError("%s %s" % (method, url), value["error"], value.get("message", ""))
    return value


class Browser:
    """One session: one browser window."""

    def __init__(self, url):
        self.url = url

    def command(self, method, path, body=None, timeout=30):
        return request(self.url + path, method, body, timeout)

    def open(self, url):
        """Loads url and answers when the page has loaded."""
        self.command("POST", "/url", {"url": url}, timeout=60)

    def current_url(self):
        return self.command("GET", "/url")

    def title(self):
        return self.command("GET", "/title")

    def source(self):
        return self.command("GET", "/source")

    def find_all(self, css):
        return [Element(self, found[ELEMENT_KEY])
                for found in self.command("POST", "/elements", {"using": "css selector", "value": css})]

    def find(self, css):
        """The only element css selects; fails when there is none or more."""
        found = self.find_all(css)
        if len(found) != 1:
            raise AssertionError("%d elements match %r on %s" % (len(found), css, self.current_url()))
        return found[0]

    def wait_for_text(self, css, text, seconds=30):
        """Waits until the only element css selects shows text, as after
        a click has loaded the next page."""
        try:
            return wait_for("%r to show %r" % (css, text), seconds, lambda: self.find(css).text() == text)
        except AssertionError as failed:
            raise AssertionError("%s; the page shows:\n%s" % (failed, self.find("body").text()[:2000])) from None

    def execute(self, script, *arguments):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(arguments)})

    def screenshot_png(self):
        """The window's contents as PNG bytes."""
        return base64.b64decode(self.command("GET", "/screenshot"))

    def quit(self):
        """Ends the session, which closes the browser."""
        self.command("DELETE", "", timeout=30)


class Element:
    def __init__(self, browser, reference):
        self.browser = browser
        self.path = "/element/" + reference

    def command(self, method, path, body=None):
        return self.browser.command(method, self.path + path, body)

    def text(self):
        """The text as the page shows it."""
        return self.command("GET", "/text")

    def property(self, name):
        """A DOM property, such as an input's current "value"."""
        return self.command("GET", "/property/" + name)

    def attribute(self, name):
        return self.command("GET", "/attribute/" + name)

    def tag_name(self):
        return self.command("GET", "/name")

    def rect(self):
        """{x, y, width, height} in CSS pixels from the document's corner."""
        return self.command("GET", "/rect")

    def find_all(self, css):
        return [Element(self.browser, found[ELEMENT_KEY])
                for found in self.command("POST", "/elements", {"using": "css selector", "value": css})]

    def click(self):
        self.command("POST", "/click", {})

    def click_at(self, x, y):
        """A mouse click at (x, y) CSS pixels from the element's top left
        corner, through pointer actions: the protocol places the pointer
        from the element's centre."""
        box = self.rect()
        origin = {ELEMENT_KEY: self.path.rsplit("/", 1)[1]}
        move = {"type": "pointerMove", "duration": 0, "origin": origin,
                "x": int(x - box["width"] // 2), "y": int(y - box["height"] // 2)}
        pointer = {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                   "actions": [move, {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}
        self.browser.command("POST", "/actions", {"actions": [pointer]})
        self.browser.command("DELETE", "/actions")

    def clear(self):
        self.command("POST", "/clear", {})

    def type(self, text):
        """Types text as keys into the element."""
        self.command("POST", "/value", {"text": text})
