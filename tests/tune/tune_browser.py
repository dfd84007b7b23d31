# SPDX-License-Identifier: MIT
"""Debian's chromium, headless, driven through chromium-driver, for the
tune page's tests: a browser on a profile of its own, and the page in its
current tab. Importing it exits 77 (skipped) when chromium,
chromium-driver or selenium is missing."""
import os
import shutil
import sys

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print(os.path.basename(sys.argv[0]) + ": skipped, python3-selenium is not installed")
    sys.exit(77)

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not CHROMIUM or not os.path.exists(DRIVER):
    print(os.path.basename(sys.argv[0]) + ": skipped, chromium or chromium-driver is not installed")
    sys.exit(77)


def browser(profile, width=1280, height=800):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=%d,%d" % (width, height),
                 "--user-data-dir=" + profile,
                 # Background tabs keep running their scripts at full speed.
                 "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 "--disable-backgrounding-occluded-windows"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    resize(driver, width, height)
    return driver


def resize(driver, width, height):
    """The page's viewport, exactly `width` by `height` CSS pixels."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def check(condition, text):
    if not condition:
        raise AssertionError(text)


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


class Page:
    """The tune page in the driver's current tab; every read looks the
    element up afresh, inside a wait, so that a redrawn one is never read
    stale."""

    def __init__(self, driver):
        self.driver = driver
        self.wait = WebDriverWait(driver, 20, ignored_exceptions=[StaleElementReferenceException])

    def until(self, condition, what):
        try:
            return self.wait.until(lambda d: condition(d))
        except Exception as e:
            raise AssertionError("waited in vain for " + what) from e

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def cell(self, reg):
        c = self.driver.find_element(By.ID, "reg-%02x" % reg)
        return c.get_attribute("class"), c.get_attribute("data-value"), c.get_attribute("data-before")

    def loaded(self):
        self.until(lambda d: d.find_element(By.ID, "reg-4e").get_attribute("data-value"),
                   "the page to load")
