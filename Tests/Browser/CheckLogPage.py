#!/usr/bin/env python3
"""Opens an HTML log export in headless Chromium and checks that it renders
with no script error (no uncaught exception, no console error) and that its
message tree folds open: a click on a closed <details>' <summary> opens it
and shows what it holds. With --search, text typed into the page's search
box must leave only the lines that hold it shown (with the lists and
actions around them), and clearing the box must show them all again.

  CheckLogPage.py PAGE.html [--search TEXT]
  CheckLogPage.py --self-test FOLDER   every broken page of FOLDER must fail
                                       for its own reason, the sound one pass
                                       (pages with a search box are searched
                                       for "unit 1")

Chromium is driven over the DevTools protocol on a pipe: it reads commands
from fd 3 and writes answers and events to fd 4, each a JSON text ended by
a NUL byte. The whole check has one deadline, so a hung browser fails the
check instead of stalling it. Exit code: 0 passed, 1 the page failed,
2 the browser could not be driven.
"""

import argparse
import fcntl
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Pages of the self-test and the problem each must be reported with (None:
# the page must pass).
SELF_TEST_PAGES = {
    "tree.html": None,
    "script-error.html": "uncaught exception: ReferenceError",
    "console-error.html": "console error: the tree lost its groups",
    "failed-resource.html": "error logged: Failed to load resource",
    "stuck-tree.html": "did not open",
    "flat.html": "no <details> element",
    "search-inert.html": "hid nothing",
}

# The self-test's search text.
SELF_TEST_SEARCH = "unit 1"

# The lines of the log (headings of lists, actions and message groups, and
# messages): how many show, and which shown ones lack the text without
# holding a shown line that has it.
SEARCH_LINES = """((text) => {
  const lines = [...document.querySelectorAll('.list > .head, .action > .head, .group > .title, summary, pre')];
  const holds = line => line.textContent.toLowerCase().includes(text.toLowerCase());
  const shown = lines.filter(line => line.checkVisibility());
  const matching = shown.filter(holds);
  const blockOf = line => line.tagName === 'PRE' ? line : line.parentElement;
  const stray = shown.filter(line => !holds(line) && !matching.some(m => m !== line && blockOf(line).contains(m)));
  return {box: !!document.getElementById('search'), lines: lines.length, shown: shown.length,
          matching: matching.length, stray: stray.slice(0, 3).map(line => line.textContent.trim().slice(0, 60))};
})"""

CLEAR_SEARCH = """(() => {
  const box = document.getElementById('search');
  box.value = '';
  box.dispatchEvent(new Event('input'));
})()"""

# Finds the first closed <details> whose <summary> shows and which holds
# more than its summary; keeps it for the second look and answers where
# to click.
FIND_CLOSED_GROUP = """(() => {
  const groups = [...document.querySelectorAll('details')];
  if (groups.length === 0)
    return {problem: 'the page holds no <details> element'};
  const summaryOf = group => group.querySelector(':scope > summary');
  const group = groups.find(g => !g.open && summaryOf(g) && summaryOf(g).checkVisibility() &&
                                 g.children.length > 1);
  if (!group)
    return {problem: 'none of the ' + groups.length + ' <details> elements is closed with a visible ' +
                     '<summary> and something to show'};
  window.checkedGroup = group;
  const summary = summaryOf(group);
  summary.scrollIntoView({block: 'center'});
  const box = summary.getBoundingClientRect();
  return {x: box.left + Math.min(12, box.width / 2), y: box.top + box.height / 2,
          title: summary.textContent.trim().replace(/\\s+/g, ' ').slice(0, 80),
          hiddenBefore: [...group.children].every(c => c.tagName === 'SUMMARY' || !c.checkVisibility())};
})()"""

# What the kept group looks like after the click.
LOOK_AT_GROUP = """(() => {
  const group = window.checkedGroup;
  const content = [...group.children].filter(c => c.tagName !== 'SUMMARY');
  return {open: group.open, shown: content.filter(c => c.checkVisibility()).length, content: content.length};
})()"""

RENDERED = """(() => ({
  ready: document.readyState,
  text: document.body ? document.body.innerText.trim().length : 0,
  height: document.documentElement.scrollHeight
}))()"""


class BrowserError(Exception):
    """The browser could not be started or driven (not a fault of the page)."""


class Browser:
    """One headless Chromium driven over its DevTools pipe, with every wait
    bounded by one deadline."""

    def __init__(self, executable, deadline):
        self.deadline = deadline
        self.next_id = 0
        self.events = []
        self.buffer = b""
        self.profile = tempfile.mkdtemp(prefix="kavlo-browser-")
        self.log = open(os.path.join(self.profile, "browser.log"), "w+b")
        command_read, self.command_write = self._pipe()
        self.answer_read, answer_write = self._pipe()
        arguments = [
            executable, "--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
            "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-dev-shm-usage",
            "--disable-extensions", "--disable-background-networking", "--disable-sync", "--mute-audio",
            "--window-size=1200,900", "about:blank",
        ]
        # Chromium refuses to start its sandbox as root (containers, CI
        # runners); the page checked is our own export.
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")

        def give_pipes():
            os.dup2(command_read, 3)
            os.dup2(answer_write, 4)

        try:
            self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=self.log,
                                            stderr=subprocess.STDOUT, pass_fds=(3, 4), preexec_fn=give_pipes,
                                            start_new_session=True)
        except OSError as error:
            self.close()
            raise BrowserError(f"cannot start {executable}: {error}") from error
        finally:
            os.close(command_read)
            os.close(answer_write)

    @staticmethod
    def _pipe():
        # Above 4, so that placing them on 3 and 4 in the child never
        # overwrites the other one.
        read, write = os.pipe()
        moved = (fcntl.fcntl(read, fcntl.F_DUPFD_CLOEXEC, 10), fcntl.fcntl(write, fcntl.F_DUPFD_CLOEXEC, 10))
        os.close(read)
        os.close(write)
        return moved

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        try:
            os.write(self.command_write, json.dumps(message).encode() + b"\0")
        except OSError as error:
            raise BrowserError(f"the browser stopped reading commands ({error}){self.output()}") from error
        while True:
            answer = self._read()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError(f"{method} failed: {answer['error'].get('message')}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def wait_for_event(self, method, session):
        while True:
            for event in self.events:
                if event["method"] == method and event.get("sessionId") == session:
                    return event
            self.events.append(self._read())

    def _read(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise BrowserError(f"the browser did not answer in time{self.output()}")
            ready, _, _ = select.select([self.answer_read], [], [], left)
            if ready:
                chunk = os.read(self.answer_read, 65536)
                if not chunk:
                    raise BrowserError(f"the browser closed its pipe{self.output()}")
                self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def output(self):
        self.log.seek(0)
        text = self.log.read().decode(errors="replace").strip()
        return "; its output:\n" + text if text else ""

    def close(self):
        process = getattr(self, "process", None)
        if process and process.poll() is None:
            try:
                os.write(self.command_write, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
                process.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                # Its helper processes share its process group.
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        for fd in (getattr(self, "command_write", None), getattr(self, "answer_read", None)):
            if fd is not None:
                os.close(fd)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def evaluate(browser, session, expression):
    answer = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
    if "exceptionDetails" in answer:
        raise BrowserError("the check's own script failed: " + answer["exceptionDetails"].get("text", ""))
    return answer["result"].get("value")


def script_problems(events, session):
    """The uncaught exceptions, console errors and logged errors of the page."""
    problems = []
    for event in events:
        if event.get("sessionId") != session:
            continue
        params = event.get("params", {})
        if event["method"] == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            problems.append(f"uncaught exception: {text.splitlines()[0] if text else 'unknown'}"
                            f" (line {details.get('lineNumber', 0) + 1})")
        elif event["method"] == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", []))
            problems.append(f"console error: {text}")
        elif event["method"] == "Log.entryAdded" and params["entry"].get("level") == "error":
            entry = params["entry"]
            problems.append(f"error logged: {entry.get('text', '')} {entry.get('url', '')}".rstrip())
    return problems


def search_problems(browser, session, text):
    """What is wrong with the search box of the open page, searched for text."""
    look = SEARCH_LINES + "(" + json.dumps(text) + ")"
    before = evaluate(browser, session, look)
    if not before["box"]:
        return ["the page has no search box"]
    evaluate(browser, session, "document.getElementById('search').focus()")
    browser.call("Input.insertText", {"text": text}, session)
    found = evaluate(browser, session, look)
    problems = []
    if found["matching"] == 0:
        problems.append(f"the search for \"{text}\" shows no line that holds it")
    if found["shown"] >= before["shown"]:
        problems.append(f"the search for \"{text}\" hid nothing")
    if found["stray"]:
        problems.append(f"the search for \"{text}\" shows lines without it: {found['stray']}")
    evaluate(browser, session, CLEAR_SEARCH)
    cleared = evaluate(browser, session, look)
    if cleared["shown"] < before["shown"]:
        problems.append(f"a cleared search shows {cleared['shown']} lines, not the {before['shown']} shown before")
    return problems


def check_page(browser, page, search=None):
    """The problems of one page, an empty list when it passes; with search,
    its search box is checked with that text."""
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    try:
        for domain in ("Runtime", "Log", "Page"):
            browser.call(domain + ".enable", session=session)
        navigation = browser.call("Page.navigate", {"url": page.resolve().as_uri()}, session)
        if navigation.get("errorText"):
            return [f"cannot open the page: {navigation['errorText']}"]
        browser.wait_for_event("Page.loadEventFired", session)

        problems = []
        rendered = evaluate(browser, session, RENDERED)
        if rendered["ready"] != "complete" or rendered["text"] == 0 or rendered["height"] == 0:
            problems.append(f"the page did not render: {rendered}")
        found = evaluate(browser, session, FIND_CLOSED_GROUP)
        if "problem" in found:
            problems.append(found["problem"])
        elif not found["hiddenBefore"]:
            problems.append(f"the closed group \"{found['title']}\" shows its content before the click")
        else:
            for kind in ("mousePressed", "mouseReleased"):
                browser.call("Input.dispatchMouseEvent", {"type": kind, "x": found["x"], "y": found["y"],
                                                          "button": "left", "clickCount": 1}, session)
            group = evaluate(browser, session, LOOK_AT_GROUP)
            if not group["open"]:
                problems.append(f"the group \"{found['title']}\" did not open when its summary was clicked")
            elif group["shown"] != group["content"]:
                problems.append(f"the group \"{found['title']}\" opened but shows {group['shown']} of its "
                                f"{group['content']} children")
        if search is not None:
            problems += search_problems(browser, session, search)
        # One more round trip, so events the click caused have arrived.
        evaluate(browser, session, "0")
        return script_problems(browser.events, session) + problems
    finally:
        browser.call("Target.closeTarget", {"targetId": target})


def self_test(browser, folder):
    failures = []
    for name, expected in SELF_TEST_PAGES.items():
        page = folder / name
        problems = check_page(browser, page, SELF_TEST_SEARCH if 'id="search"' in page.read_text() else None)
        if expected is None and problems:
            failures.append(f"{name} should pass, but: {'; '.join(problems)}")
        elif expected is not None and not any(expected in problem for problem in problems):
            failures.append(f"{name} should fail with \"{expected}\", but got: {problems or 'no problem'}")
        else:
            print(f"{name}: {'; '.join(problems) if problems else 'passed'}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("page", type=pathlib.Path, help="the HTML page, or with --self-test the folder of pages")
    parser.add_argument("--self-test", action="store_true", help="check the checker on its broken pages")
    parser.add_argument("--browser", default=os.environ.get("KAVLO_BROWSER", "chromium"))
    parser.add_argument("--timeout", type=float, default=60, help="seconds the whole check may take")
    parser.add_argument("--search", help="text to type into the page's search box")
    options = parser.parse_args()

    executable = shutil.which(options.browser)
    if not executable:
        print(f"CheckLogPage: no browser '{options.browser}' (scripts/install-deps.sh installs chromium)",
              file=sys.stderr)
        return 2
    if not options.page.exists():
        print(f"CheckLogPage: {options.page} does not exist", file=sys.stderr)
        return 2
    try:
        browser = Browser(executable, time.monotonic() + options.timeout)
        try:
            failures = (self_test(browser, options.page) if options.self_test else
                        check_page(browser, options.page, options.search))
        finally:
            browser.close()
    except BrowserError as error:
        print(f"CheckLogPage: {error}", file=sys.stderr)
        return 2
    for failure in failures:
        print(f"{options.page}: {failure}", file=sys.stderr)
    if not failures:
        print(f"{options.page}: " + ("the checker fails every broken page" if options.self_test
                                     else "renders without script errors and its tree opens" +
                                     (" and its search box filters" if options.search else "")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
