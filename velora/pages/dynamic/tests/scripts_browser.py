#!/usr/bin/env python3
"""scripts_browser.py --program VLTestApplication --work DIR

Headless Chromium opens VLTestApplication's template page Scripts: its
VLJavaScript from a computed string (framed in a comment) and its script
from the component's file "lines.js" each add a line to the page, and the
browser shows both lines, in page order. Every program it starts is
stopped however it ends.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "../../../../velora/server/tests/browser")))

from test_application_page import check, run_page_check  # noqa: E402


def browse(driver, url, work):
    browser = driver.new_browser()
    try:
        browser.open(url)
        browser.wait_for_text("#summary", "speed=12 level=3 spot=- chosen=- picks=0 choices=0")
        lines = browser.execute("return Array.from(document.querySelectorAll('#lines p'))"
                                ".map(function (p) { return [p.id, p.textContent]; });")
        check(lines == [["fromString", "written by the script string"], ["fromFile", "written by the script file"]],
              "the scripts wrote %s" % lines)
    finally:
        browser.quit()


if __name__ == "__main__":
    run_page_check("scripts_browser", "Scripts.vl", browse)
