#!/usr/bin/python3
"""Reads the running program's window through AT-SPI, as a screen reader does, and checks what it
is told: a frame named by the window's title, the log and the port field named, the panel's
caption as the description of the panel and the field, the buttons by their captions, the
focusable controls in tab order; then presses Start through its accessible action, pushes a line
over loopback and checks that the Start/Stop name follows the caption and the focus stays put.

Run inside the program's D-Bus session, after starting it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
Exits 0 when everything holds, 1 with the failures listed otherwise."""

import socket
import sys
import time
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import pyatspi  # noqa: E402

APPLICATION = "StateReceive"
TITLE = "Form1"
LOG_NAME = "通话状态日志"
PORT_NAME = "监听端口"
HINT = "http://x.x.x.x:12120/srvlt \nx.x.x.x 为本机IP地址"
CAPTION = ("Tavrix呼叫中心后台\u201cHTTP推送设置\u201d添加\uff1ahttp://x.x.x.x:8080/srvlt, x.x.x.x: "
           "当前程序所在电脑的IP地址")
CLEAR, START, STOP = "清除", "开始", "停止"
LIMIT = 30.0

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)
    return condition


def wait_for(probe, limit=LIMIT):
    """Asks again until the probe answers something true or the time is up; its last answer."""
    deadline = time.monotonic() + limit
    while True:
        try:
            answer = probe()
        except Exception:  # the program may not answer yet, or have just changed the node
            answer = None
        if answer or time.monotonic() >= deadline:
            return answer
        time.sleep(0.1)


def walk(node):
    """The node's descendants, depth first, in the order a reader meets them."""
    for child in node:
        if child is None:
            continue
        yield child
        yield from walk(child)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APPLICATION and app.childCount > 0:
            return app
    return None


def main():
    app = wait_for(find_application)
    if not check(app is not None, f"the application {APPLICATION!r} is on the desktop"):
        return
    # Every answer comes from the program, never from what this client kept of an earlier one.
    app.set_cache_mask(Atspi.Cache.NONE)

    windows = [child for child in app if child is not None]
    check([(w.getRoleName(), w.name) for w in windows] == [("frame", TITLE)],
          f"the application holds one frame named {TITLE!r}: "
          f"{[(w.getRoleName(), w.name) for w in windows]}")
    window = windows[0]

    nodes = list(walk(window))
    texts = [n for n in nodes if n.getRole() == pyatspi.ROLE_TEXT]
    log = next((n for n in texts if n.name == LOG_NAME), None)
    field = next((n for n in texts if n.name == PORT_NAME), None)
    buttons = {n.name: n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    check(log is not None and text_of(log) == HINT, f"the log is a text named {LOG_NAME!r} holding the hint lines")
    check(field is not None and text_of(field) == "12120", f"the port field is a text named {PORT_NAME!r} holding 12120")
    check(field is not None and field.description == CAPTION, "the port field is described by the panel's caption")
    check(field is not None and field.parent.description == CAPTION, "the panel is described by its caption")
    check(sorted(buttons) == sorted([CLEAR, START]), f"the buttons are named by their captions: {sorted(buttons)}")
    if failures:
        return

    focusable = [n for n in nodes if n.getState().contains(pyatspi.STATE_FOCUSABLE)]
    check(focusable == [log, buttons[CLEAR], buttons[START], field],
          f"the reader meets the focusable controls in tab order: {[n.name for n in focusable]}")
    check(wait_for(lambda: focused(log)), "the log has the focus at first")

    # Start on a free port of loopback, as a reader's user would: the port typed into the field,
    # the button pressed through its action.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    field.queryEditableText().setTextContents(str(port))
    check(wait_for(lambda: text_of(field) == str(port)), f"the port field takes {port}")
    start = buttons[START]
    action = start.queryAction()
    press = next(i for i in range(action.nActions) if action.getName(i) in ("press", "Press"))
    action.doAction(press)
    check(wait_for(lambda: start.name == STOP), f"the pressed Start button is now named {STOP!r}")

    before = text_of(log)
    reply = wait_for(lambda: urllib.request.urlopen(
        f"http://127.0.0.1:{port}/srvlt?id=reader&state=ringing", timeout=5).read())
    check(reply == b"200", "the push is answered 200")
    check(wait_for(lambda: "id: reader" in text_of(log)[len(before):]), "the pushed line reaches the log")
    check(focused(log) and not focused(field) and not focused(start), "the push leaves the focus on the log")

    action.doAction(press)
    check(wait_for(lambda: start.name == START), f"the pressed Stop button is named {START!r} again")


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
