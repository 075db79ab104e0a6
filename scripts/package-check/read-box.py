#!/usr/bin/python3
# Prints the text of the program's open message box or question, as an assistive tool (a screen
# reader) reads it through AT-SPI, and exits 0; exits 1 when none is open.
#   read-box.py TITLE   the box's title
import sys

import pyatspi


def texts(node, depth=0):
    if node is None or depth > 12:
        return
    role = node.getRole()
    if role in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC) and node.name:
        yield node.name
    for child in node:
        yield from texts(child, depth + 1)


def main():
    title = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is None or window.name != title:
                continue
            if window.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
                continue
            found = list(texts(window))
            if found:
                print("\n".join(found))
                return 0
    return 1


sys.exit(main())
