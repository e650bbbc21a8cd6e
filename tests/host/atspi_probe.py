#!/usr/bin/env python3
# An outside assistive-technology client: reads a running program through
# AT-SPI as a screen reader does, and presses one of its buttons.
#
#   atspi_probe.py APP PRESS MEASURE
#
# Waits for the application APP on the accessibility bus, lists its push
# buttons, measures the control named MEASURE, presses the button named
# PRESS through its first action, then measures MEASURE again once the
# program has answered. Prints one JSON object; exit code 0 when every step
# was possible.

import json
import sys
import time

import pyatspi


def wait_for(find, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes under the walk
            found = None
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def descendants(root, keep):
    out = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if keep(node):
            out.append(node)
        stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return out


def named(root, name):
    found = descendants(root, lambda node: node.name == name)
    return found[0] if found else None


def width_of(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width


def main():
    app_name, press_name, measure_name = sys.argv[1:4]
    result = {"found": False}
    app = wait_for(lambda: application(app_name))
    if app is None:
        print(json.dumps(result))
        return 1
    result["found"] = True
    measured = wait_for(lambda: named(app, measure_name))
    button = wait_for(lambda: named(app, press_name))
    result["buttons"] = sorted(
        {node.name for node in descendants(app, lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON)}
    )
    if measured is None or button is None:
        print(json.dumps(result))
        return 1
    result["before"] = width_of(measured)
    action = button.queryAction()
    result["actions"] = [action.getName(i) for i in range(action.nActions)]
    result["pressed"] = bool(action.doAction(0))

    def changed():
        node = named(app, measure_name)
        return node if node is not None and width_of(node) != result["before"] else None

    after = wait_for(changed, 15)
    result["after"] = width_of(after) if after is not None else result["before"]
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
