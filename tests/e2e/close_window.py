"""Asks a window to close, as a window manager's close box does. Usage: close_window.py WIN"""
import ctypes
import sys

from x11 import ClientMessage, xlib

xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(ClientMessage)]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1], 0)
event = ClientMessage(type=33, window=window, format=32,  # ClientMessage
                      message_type=xlib.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.l[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
xlib.XCloseDisplay(display)
