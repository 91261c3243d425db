"""A small screen reader over AT-SPI: reads one application's window as Orca would find it,
presses one button through the bus and notes the names announced until one of them is heard.

Usage: screen_reader.py PID BUTTON UNTIL [SECONDS]
UNTIL is a name to hear announced, or "+ROLE:NAME" (such an element shows) or "-ROLE:NAME"
(none shows). Prints one JSON object: "before" and "after" (every showing element: role, name,
description, states, actions, and the text of those that have one), "pressed" (whether the
button was found and pressed) and "heard" (each announced name change: role and new name, in
order).
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib


def application(pid, seconds):
    """The application of that process, once it has registered (it does so as it starts)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    return None


def element(node):
    try:
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
    except NotImplementedError:
        names = []
    out = {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
        "actions": names,
    }
    try:
        text = node.queryText()
        out["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    return out


def read(node, out):
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        out.append(element(child))
        read(child, out)
    return out


def find(node, role, name):
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if child.getRoleName() == role and child.name == name:
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def main():
    pid, button, until = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20
    app = application(pid, 10)
    if app is None:
        print(json.dumps({"error": "no application with that process"}))
        return 1
    result = {"before": read(app, []), "heard": [], "pressed": False}

    def heard(event):
        if event.host_application.get_process_id() != pid:
            return
        name = event.source.name
        result["heard"].append({"role": event.source.getRoleName(), "name": name})
        if name == until:
            GLib.idle_add(pyatspi.Registry.stop)

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")

    def press():
        target = find(app, "push button", button)
        if target is not None:
            actions = target.queryAction()
            for i in range(actions.nActions):
                if actions.getName(i) == "Press":
                    result["pressed"] = actions.doAction(i)
        return False

    def shown():
        role, name = until[1:].split(":", 1)
        if (find(app, role, name) is not None) == (until[0] == "+"):
            pyatspi.Registry.stop()
            return False
        return True

    GLib.idle_add(press)
    if until[:1] in ("+", "-"):
        GLib.timeout_add(100, shown)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    result["after"] = read(app, [])
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
