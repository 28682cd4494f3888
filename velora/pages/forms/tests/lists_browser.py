#!/usr/bin/env python3
"""lists_browser.py --program VLTestApplication --work DIR

Headless Chromium fills VLTestApplication's template page Lists as a
person would: it picks an entry of the pop-up button (which offers its
no-selection option first), two rows of the multiple browser, two check
boxes and a radio button, gives the file upload a file and submits; the
next page shows every binding the form set, the file's byte count and its
base name among them. Both pages show the image the application serves
from memory through "vldata". Every program it starts is stopped however
it ends.
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../../../.."))
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

from child_processes import Children, exit_on_signals, free_port, port_answers, wait_for  # noqa: E402
from webdriver_client import ChromeDriver  # noqa: E402

PREFIX = "/cgi-bin/Velora.exe/VLTestApplication.vla"
WRAPPER = os.path.join(SOURCE, "velora/server/tests/data/apps/VLTestApplication.vla")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def text_of(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def start_application(children, program, work):
    """The test application in its components mode on a free port of
    127.0.0.1, its pages from the test wrapper; answers the page's URL."""
    port = free_port()
    env = dict(os.environ, VL_TEST_MODE="components", VL_TEST_WRAPPER=WRAPPER)
    log = os.path.join(work, "app.out")
    process = children.start([program, "-VLPort", str(port), "-VLWorkerThreadCount", "2",
                              "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"], log, env=env)

    def listening():
        if process.poll() is not None:
            raise AssertionError("the application ended with status %s:\n%s" % (process.returncode, text_of(log)))
        return port_answers(port)
    wait_for("the application to listen on port %d" % port, 30, listening, interval=0.1)
    return "http://127.0.0.1:%d%s/vc/Lists.vl" % (port, PREFIX)


def option_texts(select):
    return [option.text() for option in select.find_all("option")]


def click_option(select, text):
    found = [option for option in select.find_all("option") if option.text() == text]
    check(len(found) == 1, "%d options show %r" % (len(found), text))
    found[0].click()


def logo_shown(browser):
    """The keyed image decoded by the browser: 2 x 1 pixels."""
    size = browser.execute("var i = document.querySelector('img[alt=logo]');"
                           "return i && i.complete ? [i.naturalWidth, i.naturalHeight] : null;")
    return size == [2, 1]


def fill_and_submit(browser, url, upload):
    browser.open(url)
    browser.wait_for_text("#summary", "color=- sizes=- toppings=- crust=- upload=- name=-")
    wait_for("the logo from memory to show", 30, lambda: logo_shown(browser))
    logo = browser.find("img[alt=logo]").attribute("src")
    check("/wr?vldata=logo" in logo, "the logo's URL is %r" % logo)

    color = browser.find("select[name=color]")
    check(option_texts(color) == ["(none)", "Red", "Green", "Blue"], "the pop-up offers %s" % option_texts(color))
    check(color.property("value") == "VLNoSelectionString", "the pop-up starts at %r" % color.property("value"))
    click_option(color, "Blue")
    sizes = browser.find("select[name=sizes]")
    check(sizes.property("multiple") is True, "the browser is no multiple list")
    click_option(sizes, "S")
    click_option(sizes, "L")
    for value in ("1", "2"):
        browser.find("input[name=toppings][value='%s']" % value).click()
    browser.find("input[name=crust][value='0']").click()
    browser.find("input[type=file][name=upload]").type(upload)
    browser.find("input[type=submit][name=send]").click()


def browse(driver, url, upload):
    browser = driver.new_browser()
    try:
        fill_and_submit(browser, url, upload)
        browser.wait_for_text("#summary", "color=Blue sizes=S,L toppings=Ham & Egg,Basil crust=Thin upload=12 "
                                          "name=up.bin")
        # The next page shows the choices again and the logo once more.
        color = browser.find("select[name=color]")
        check(color.property("value") == "2", "the pop-up shows %r" % color.property("value"))
        chosen = browser.execute("return Array.from(document.querySelector('select[name=sizes]').selectedOptions)"
                                 ".map(function (o) { return o.text; });")
        check(chosen == ["S", "L"], "the browser shows %s chosen" % chosen)
        ticked = [box.attribute("value") for box in browser.find_all("input[name=toppings]")
                  if box.property("checked")]
        check(ticked == ["1", "2"], "the boxes ticked are %s" % ticked)
        check(browser.find("input[name=crust][value='0']").property("checked") is True, "Thin is not chosen")
        wait_for("the logo to show again", 30, lambda: logo_shown(browser))
    finally:
        browser.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", default=None)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix="lists-browser-", dir=arguments.work)
    passed = False
    try:
        upload = os.path.join(work, "up.bin")
        with open(upload, "wb") as out:
            out.write(b"twelve bytes")
        with Children() as children:
            url = start_application(children, os.path.abspath(arguments.program), work)
            driver = ChromeDriver(children, work)
            browse(driver, url, upload)
        passed = True
    finally:
        if not passed:
            for name in ("app.out", "chromedriver.out"):
                print("---- %s:\n%s" % (name, text_of(os.path.join(work, name))[-6000:]))
        shutil.rmtree(work, ignore_errors=True)
    print("lists_browser: passed")


if __name__ == "__main__":
    main()
