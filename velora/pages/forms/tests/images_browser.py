#!/usr/bin/env python3
"""images_browser.py --program VLTestApplication --work DIR

Headless Chromium clicks VLTestApplication's template page Images as a
person would, with the mouse at a point of each picture: a click inside
the circle of the active image (a server-side map outside any form)
shows that region's name on the next page, and a click at (3,4) on the
image button submits its form, which shows x=3 y=4. Every program it
starts is stopped however it ends.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "../../../../velora/server/tests/browser")))

from child_processes import wait_for  # noqa: E402
from test_application_page import check, run_page_check  # noqa: E402


def picture_shown(browser, css):
    """The picture laid out at the size the page gives it, 80 x 40 (an
    image input keeps no decoded size of its own to ask)."""
    size = browser.execute("var i = document.querySelector(arguments[0]);"
                           "if (!i || (i.tagName == 'IMG' && !(i.complete && i.naturalWidth == 2))) return null;"
                           "return [i.offsetWidth, i.offsetHeight];", css)
    return size == [80, 40]


def open_page(browser, url):
    browser.open(url)
    browser.wait_for_text("#clicks", "region=- x=0 y=0")
    for css in ("img#map", "input#go"):
        wait_for("the picture %s to show" % css, 30, lambda: picture_shown(browser, css))


def browse(driver, url, work):
    browser = driver.new_browser()
    try:
        # The circle "round 60,20 60,30": (62,24) lies inside it, outside
        # the two rectangles.
        open_page(browser, url)
        browser.find("img#map").click_at(62, 24)
        browser.wait_for_text("#clicks", "region=round x=0 y=0")
        check(browser.current_url().endswith("?62,24"), "the link followed was %s" % browser.current_url())
        open_page(browser, url)
        browser.find("input#go").click_at(3, 4)
        browser.wait_for_text("#clicks", "region=- x=3 y=4")
    finally:
        browser.quit()


if __name__ == "__main__":
    run_page_check("images_browser", "Images.vl", browse)
