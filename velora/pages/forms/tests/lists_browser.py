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

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "../../../../velora/server/tests/browser")))

from child_processes import wait_for  # noqa: E402
from test_application_page import check, run_page_check  # noqa: E402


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


def browse(driver, url, work):
    upload = os.path.join(work, "up.bin")
    with open(upload, "wb") as out:
        out.write(b"twelve bytes")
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


if __name__ == "__main__":
    run_page_check("lists_browser", "Lists.vl", browse)
