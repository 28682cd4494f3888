#!/usr/bin/env python3
"""hivebox_browser.py --build DIR --database sqlite|postgres [--postgres-state FILE]

Hivebox behind nginx, used by headless Chromium as a person would: the
list shows the 10 seeded items with the markup item as text; a click on
an item opens its form, headed by its name, a changed quantity saved shows
in the list, in a new browser session and in the database (read with the
sqlite3 shell or psql); each bad name or quantity answers the form with
the field's message and the texts typed, and nothing of it is saved; the
markup name comes back unchanged through its field; a name typed in
several scripts is stored as its UTF-8 bytes, and a name the database's
shell wrote shows as written. Both pages are standards-mode
documents styled by Hivebox's stylesheet (the quantities right-aligned,
every label naming its field); the list's screenshot, which must show
every row drawn on a plain page, and one of a refused edit are kept in
DIR/artefacts. A row another program changed shows on the next list, a
save over such a change is refused with its message, and Refresh after a
save reads the list again without posting the form.

On PostgreSQL the test makes a database of its own on the server that
scripts/postgres-fixture started (its state file) and drops it at the end.
Every program it starts is stopped however it ends.
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../../.."))
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

import png_pixels  # noqa: E402
from child_processes import Children, exit_on_signals, free_ports, wait_for  # noqa: E402
from nginx_forwarder import NginxForwarder  # noqa: E402
from seeded_databases import PostgresDatabase, run, sqlite  # noqa: E402
from webdriver_client import ChromeDriver  # noqa: E402

MARKUP = '<b>Bold</b> "quoted" & labelled'
# Written into the database by its own shell before Hivebox starts: text
# from another program must show as it was written.
FOREIGN = "Caf\u00e9 \u00f1 \u65e5\u672c"
# Typed into the form: Latin-1 letters, letters outside it and one beyond
# the 16-bit range.
TYPED = "\u00e9\u00f1 \u65e5\u672c \U0001f41d"
SEEDED = [(1, "Frames", 40), (2, "Foundation sheets", 120), (3, "Smoker", 2), (4, "Hive tool", 5), (5, "Veil", 3),
          (6, "Queen excluder", 4), (7, "Honey jars", 300), (8, MARKUP, 1), (9, "Feeder", 6), (10, FOREIGN, 2)]
FOREIGN_UPDATE = """UPDATE "ITEM" SET "NAME" = '%s' WHERE "NUMBER" = 10""" % FOREIGN


class SQLite:
    """Hivebox's database, made here from its seed as scripts/hivebox makes
    it (which then leaves it alone); read and written with the shell."""
    name = "sqlite"

    def __init__(self, data):
        self.file = os.path.join(data, "hivebox.sqlite")
        with open(os.path.join(SOURCE, "examples/hivebox/seed.sql")) as seed:
            run(["sqlite3", "-batch", self.file], stdin=seed)
        self.sql(FOREIGN_UPDATE)

    def sql(self, statement):
        return sqlite(self.file, statement)

    def options(self):
        return []

    def stored(self, number):
        return self.sql('SELECT "NAME", "QUANTITY" FROM "ITEM" WHERE "NUMBER" = %d' % number)

    def stored_bytes(self, number):
        return bytes.fromhex(self.sql('SELECT hex("NAME") FROM "ITEM" WHERE "NUMBER" = %d' % number))

    def drop(self):
        pass


class PostgreSQL(PostgresDatabase):
    """A database of the test's own on the fixture's server, seeded with
    Hivebox's seed over the server's socket and named in the data-source
    file as "HiveboxPostgres"."""
    name = "postgres"

    def __init__(self, data, state_file):
        super().__init__(state_file, "hivebox_browser", os.path.join(SOURCE, "examples/hivebox/seed.sql"))
        self.sql(FOREIGN_UPDATE)
        with open(os.path.join(data, "odbc.ini"), "w") as ini:
            ini.write("[HiveboxPostgres]\n" + self.data_source())

    def options(self):
        return ["-HiveboxDataSource", "HiveboxPostgres"]

    def stored(self, number):
        return self.sql('SELECT "NAME", "QUANTITY" FROM "ITEM" WHERE "NUMBER" = %d' % number)

    def stored_bytes(self, number):
        # The server's own bytes of the text, whatever psql's encoding.
        return bytes.fromhex(self.sql("""SELECT encode(convert_to("NAME", 'UTF8'), 'hex') """
                                      """FROM "ITEM" WHERE "NUMBER" = %d""" % number))


def text_of(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def start_hivebox(children, build, data, work, port, nginx_port, database):
    """Hivebox as scripts/run starts it, on the port given, with the
    web-server URL through nginx as the one it prints; answers that URL."""
    log = os.path.join(work, "hivebox.out")
    env = dict(os.environ, HIVEBOX_DATA=data)
    process = children.start([os.path.join(SOURCE, "scripts/hivebox"), build, "-VLPort", str(port),
                              "-VLWorkerThreadCount", "2", "-VLDirectConnectEnabled", "NO",
                              "-VLCGIAdaptorURL", "http://127.0.0.1:%d/cgi-bin/Velora" % nginx_port]
                             + database.options(), log, env=env)
    marker = "Your application's URL is:"

    def printed():
        if process.poll() is not None:
            raise AssertionError("Hivebox ended at start-up with status %s:\n%s" % (process.returncode, text_of(log)))
        lines = text_of(log).splitlines()
        for i, line in enumerate(lines[:-1]):
            if line.endswith(marker):
                # The next line holds the URL alone after the log's prefix.
                return lines[i + 1].rsplit("] ", 1)[-1].strip()
        return None
    return wait_for("Hivebox to print its URL", 60, printed, interval=0.1)


def list_rows(browser):
    """The list's rows after the header, as (the name's link, name, quantity)."""
    rows = []
    for row in browser.find_all("table tr")[1:]:
        cells = row.find_all("td")
        check(len(cells) == 2, "a row of the list has %d cells" % len(cells))
        links = cells[0].find_all("a")
        check(len(links) == 1, "a row of the list has %d links" % len(links))
        rows.append((links[0], links[0].text(), cells[1].text()))
    return rows


def open_list(browser, url):
    browser.open(url)
    browser.wait_for_text("h1", "Hivebox")
    return list_rows(browser)


def shown(rows):
    return [(name, quantity) for _link, name, quantity in rows]


def expected(changes, names=None):
    """The seeded rows with these quantities and names changed by number."""
    names = names or {}
    return [(names.get(number, name), str(changes.get(number, quantity))) for number, name, quantity in SEEDED]


def open_edit(browser, rows, item):
    """Clicks the item's link in the list; answers when its form, headed
    by the item's name, is shown."""
    links = [link for link, shown_name, _quantity in rows if shown_name == item]
    check(len(links) == 1, "%d rows of the list show %r" % (len(links), item))
    links[0].click()
    browser.wait_for_text("h1", item)


def fill_and_save(browser, fields):
    """Types the fields' new texts in place of theirs, as a browser that
    ignores maxlength would, and submits with the button."""
    for field, value in fields.items():
        control = browser.find("input[name=%s]" % field)
        browser.execute("document.querySelector('input[name=%s]').removeAttribute('maxlength');" % field)
        control.clear()
        control.type(value)
    browser.find("input[type=submit][name=save]").click()


def edit(browser, rows, item, **fields):
    """Opens the item's form, saves these fields and answers the list shown
    next and the name field's text as the form showed it."""
    open_edit(browser, rows, item)
    name_field = browser.find("input[name=name]").property("value")
    fill_and_save(browser, fields)
    browser.wait_for_text("h1", "Hivebox")
    return list_rows(browser), name_field


LOCKED = ("Another program changed this item after this page was drawn, so nothing was saved. The list shows the "
          "item as it is now.")
NAME_NEEDED = "An item needs a name."
NAME_TOO_LONG = "A name has at most 200 characters."
NOT_A_COUNT = "A quantity is a whole number from 0 to 2147483647, in digits only."
# Each with a good value in the other field, which must not be saved either.
BAD_INPUTS = [
    ({"name": "", "quantity": "7"}, "name", NAME_NEEDED),
    ({"name": "x" * 201, "quantity": "7"}, "name", NAME_TOO_LONG),
    ({"name": "Renamed", "quantity": ""}, "quantity", NOT_A_COUNT),
    ({"name": "Renamed", "quantity": "twelve"}, "quantity", NOT_A_COUNT),
    ({"name": "Renamed", "quantity": "2.5"}, "quantity", NOT_A_COUNT),
    ({"name": "Renamed", "quantity": " 12 "}, "quantity", NOT_A_COUNT),
    ({"name": "Renamed", "quantity": "-5"}, "quantity", NOT_A_COUNT),
    ({"name": "Renamed", "quantity": "99999999999"}, "quantity", NOT_A_COUNT),
]


def check_refused(browser, database, item, number, stored, fields, failing, message):
    """The form answered again with the failing field's message beside it,
    every field holding what was typed, no other message, and nothing of
    it in the database."""
    browser.wait_for_text("#%s-error" % failing, message)
    check(browser.find("h1").text() == item, "after %r the page is headed %r" % (fields, browser.find("h1").text()))
    other = "quantity" if failing == "name" else "name"
    check(browser.find_all("#%s-error" % other) == [], "after %r the %s field has a message too" % (fields, other))
    for field, value in fields.items():
        kept = browser.find("input[name=%s]" % field).property("value")
        check(kept == value, "after %r the %s field holds %r" % (fields, field, kept))
    check(database.stored(number) == stored, "after %r the database holds %r" % (fields, database.stored(number)))


def check_screenshot(browser, path):
    """Keeps the list's screenshot and checks that it shows the page: the
    table's every row has pixels of more than one colour where its text
    lies, and the page below the table is white."""
    png = browser.screenshot_png()
    with open(path, "wb") as out:
        out.write(png)
    image = png_pixels.decode(png)
    width = browser.execute("return window.innerWidth;")
    scale = image.width / width
    table = browser.find("table").rect()
    for i, row in enumerate(browser.find_all("table tr")):
        box = row.rect()
        colours = image.colours(box["x"] * scale, box["y"] * scale, (box["x"] + box["width"]) * scale,
                                (box["y"] + box["height"]) * scale)
        check(len(colours) > 1, "row %d of the list is drawn in %d colour(s) in %s" % (i, len(colours), path))
    below = (table["y"] + table["height"] + 20) * scale
    check(below + 40 < image.height, "no room below the table in %s" % path)
    plain = image.colours(0, below, image.width, image.height)
    white = {b"\xff" * image.samples}
    check(plain == white, "the empty page below the table is %s, not white, in %s" % (sorted(plain)[:4], path))


def check_look(browser, page):
    """The page is a standards-mode document whose stylesheet, served by
    Hivebox itself, is applied: its font, and numbers right-aligned."""
    check(browser.execute("return document.compatMode;") == "CSS1Compat", "the %s is drawn in quirks mode" % page)
    rules = browser.execute("return Array.from(document.styleSheets).map(s => s.cssRules.length);")
    check(rules and all(rules), "the %s's stylesheet did not load: %r from %s" % (
        page, rules, [link.attribute("href") for link in browser.find_all("link[rel=stylesheet]")]))
    font = browser.execute("return getComputedStyle(document.body).fontFamily;")
    check(font.startswith("system-ui"), "the %s is set in %r" % (page, font))
    for label in browser.find_all("label"):
        check(browser.find("#" + label.attribute("for")).tag_name() == "input", "a label of the %s names no field" % page)


def browse(driver, url, database, artefact):
    browser = driver.new_browser()
    try:
        rows = open_list(browser, url)
        check(shown(rows) == expected({}), "the list shows %s" % shown(rows))
        check(browser.find_all("table b") == [], "the markup item's tags reached the page as elements")
        check_look(browser, "list")
        aligned = browser.execute("return Array.from(document.querySelectorAll('td.number'))"
                                  ".map(c => getComputedStyle(c).textAlign);")
        check(aligned == ["right"] * len(SEEDED), "the list's quantities are aligned %r" % aligned)
        check_screenshot(browser, artefact % "list")

        rows, _name = edit(browser, rows, "Smoker", quantity="12")
        check(shown(rows) == expected({3: 12}), "after saving 12 the list shows %s" % shown(rows))
        check(database.stored(3) == "Smoker|12", "the database holds item 3 as %r" % database.stored(3))
        # The list after a save has an address of its own: Refresh reads the
        # list again and does not post the form once more over a later change.
        check("/wa/Items/list?" in browser.current_url(), "after a save the browser shows %s" % browser.current_url())
        database.sql('UPDATE "ITEM" SET "QUANTITY" = 13 WHERE "NUMBER" = 3')
        browser.command("POST", "/refresh", {})
        browser.wait_for_text("h1", "Hivebox")
        check(database.stored(3) == "Smoker|13", "after Refresh the database holds item 3 as %r" % database.stored(3))
        database.sql('UPDATE "ITEM" SET "QUANTITY" = 12 WHERE "NUMBER" = 3')
        rows = list_rows(browser)

        open_edit(browser, rows, "Smoker")
        check_look(browser, "edit page")
        for fields, failing, message in BAD_INPUTS:
            fill_and_save(browser, fields)
            check_refused(browser, database, "Smoker", 3, "Smoker|12", fields, failing, message)
            if fields["quantity"] == "twelve":
                with open(artefact % "failed_edit", "wb") as out:
                    out.write(browser.screenshot_png())
        browser.find_all("a")[-1].click()
        browser.wait_for_text("h1", "Hivebox")
        rows = list_rows(browser)
        check(shown(rows) == expected({3: 12}), "after the refused inputs the list shows %s" % shown(rows))

        rows, name_field = edit(browser, rows, MARKUP, quantity="5")
        check(name_field == MARKUP, "the markup item's name field holds %r" % name_field)
        check(shown(rows) == expected({3: 12, 8: 5}), "after saving the markup item the list shows %s" % shown(rows))
        check(database.stored(8) == MARKUP + "|5", "the database holds item 8 as %r" % database.stored(8))

        # Another program's change shows on the next list.
        database.sql('UPDATE "ITEM" SET "QUANTITY" = 33 WHERE "NUMBER" = 5')
        rows = open_list(browser, url)
        check(shown(rows) == expected({3: 12, 8: 5, 5: 33}), "after another program's change the list shows %s"
              % shown(rows))

        # A save of a row another program changed after the form was drawn
        # is refused with its message, and the row keeps the other change.
        open_edit(browser, rows, "Hive tool")
        database.sql('UPDATE "ITEM" SET "QUANTITY" = 50 WHERE "NUMBER" = 4')
        fill_and_save(browser, {"quantity": "6"})
        browser.wait_for_text("#save-error", LOCKED)
        check(database.stored(4) == "Hive tool|50", "after a save over another's change the database holds %r"
              % database.stored(4))
        rows = open_list(browser, url)
        check(shown(rows) == expected({3: 12, 8: 5, 5: 33, 4: 50}), "after the refused save the list shows %s"
              % shown(rows))

        rows, _name = edit(browser, rows, "Feeder", name=TYPED)
        check(shown(rows) == expected({3: 12, 8: 5, 5: 33, 4: 50}, {9: TYPED}), "after typing %r the list shows %s" % (TYPED, shown(rows)))
        check(database.stored_bytes(9) == TYPED.encode("utf-8"),
              "the database holds the typed name as the bytes %r" % database.stored_bytes(9))
    finally:
        browser.quit()

    # A page of a session that is no more answers a page that leads back.
    lost = driver.new_browser()
    try:
        lost.open(url.replace("/Hivebox", "/Hivebox.vla/vc/NoSuchSessionAtAll0000001/3.8"))
        lost.wait_for_text("h1", "Your session has ended")
        lost.find("a").click()
        lost.wait_for_text("h1", "Hivebox")
        check(len(list_rows(lost)) == len(SEEDED), "the link back from an ended session shows %s" % list_rows(lost))
    finally:
        lost.quit()

    # A new browser, without the first one's cookies, reads what was saved.
    fresh = driver.new_browser()
    try:
        rows = open_list(fresh, url)
        check(shown(rows) == expected({3: 12, 8: 5, 5: 33, 4: 50}, {9: TYPED}), "a new browser session's list shows %s" % shown(rows))
    finally:
        fresh.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--database", choices=("sqlite", "postgres"), required=True)
    parser.add_argument("--postgres-state")
    arguments = parser.parse_args()
    exit_on_signals()
    build = os.path.abspath(arguments.build)
    artefacts = os.path.join(build, "artefacts")
    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="hivebox-browser-")
    database = None
    passed = False
    try:
        data = os.path.join(work, "data")
        os.makedirs(data)
        if arguments.database == "sqlite":
            database = SQLite(data)
        else:
            database = PostgreSQL(data, arguments.postgres_state or os.path.join(build, "postgres-fixture.state"))
        with Children() as children:
            port, nginx_port = free_ports(2)
            url = start_hivebox(children, build, data, work, port, nginx_port, database)
            check(url == "http://127.0.0.1:%d/cgi-bin/Velora/Hivebox" % nginx_port, "Hivebox printed %r" % url)
            # Behind a web server the pages name the stylesheet at the server's
            # own address of the application's web-server resources, where a
            # deployment copies them (nginx's root is "html" in its directory).
            shutil.copytree(os.path.join(build, "Executables/Hivebox.vla/WebServerResources"),
                            os.path.join(work, "nginx/html/Velora/Apps/Hivebox.vla/WebServerResources"))
            NginxForwarder(children, os.path.join(work, "nginx"), nginx_port, port, prefix="/cgi-bin/Velora/")
            driver = ChromeDriver(children, work)
            browse(driver, url, database, os.path.join(artefacts, "hivebox_browser_%s_%%s.png" % database.name))
        passed = True
    finally:
        if not passed:
            for name in ("hivebox.out", "chromedriver.out", "nginx/error.log"):
                print("---- %s:\n%s" % (name, text_of(os.path.join(work, name))[-6000:]))
        if database:
            database.drop()
        shutil.rmtree(work, ignore_errors=True)
    print("hivebox_browser %s: passed" % arguments.database)


if __name__ == "__main__":
    main()
