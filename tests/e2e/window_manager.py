"""A stand-in window manager for a bare X server: fullscreen and iconify requests only."""
import ctypes

from x11 import ClientMessage, xlib

xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint]
xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
xlib.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XFlush.argtypes = [ctypes.c_void_p]


class MapEvent(ctypes.Structure):  # XMapEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


display = xlib.XOpenDisplay(None)
state = xlib.XInternAtom(display, b"_NET_WM_STATE", 0)
fullscreen = xlib.XInternAtom(display, b"_NET_WM_STATE_FULLSCREEN", 0)
hidden = xlib.XInternAtom(display, b"_NET_WM_STATE_HIDDEN", 0)
change_state = xlib.XInternAtom(display, b"WM_CHANGE_STATE", 0)
atom = xlib.XInternAtom(display, b"ATOM", 0)
xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), 1 << 19)  # SubstructureNotify
xlib.XFlush(display)
print("ready", flush=True)
now_full, now_hidden = {}, {}


def setstate(window):
    atoms = [a for a, on in ((fullscreen, now_full), (hidden, now_hidden)) if on.get(window)]
    value = (ctypes.c_ulong * 2)(*atoms)
    xlib.XChangeProperty(display, window, state, atom, 32, 0, value, len(atoms))


event = ClientMessage()
while True:
    xlib.XNextEvent(display, ctypes.byref(event))
    if event.type == 19:  # MapNotify: shown again
        window = ctypes.cast(ctypes.byref(event), ctypes.POINTER(MapEvent)).contents.window
        if now_hidden.pop(window, False):
            setstate(window)
    elif event.type == 33 and event.message_type == change_state and event.l[0] == 3:  # Iconic
        now_hidden[event.window] = True
        xlib.XUnmapWindow(display, event.window)
        setstate(event.window)
    elif event.type == 33 and event.message_type == state and fullscreen in event.l[1:3]:
        window = event.window
        action = event.l[0]  # 0 remove, 1 add, 2 toggle
        full = action == 1 or (action == 2 and not now_full.get(window, False))
        now_full[window] = full
        if full:
            xlib.XMoveResizeWindow(display, window, 0, 0, xlib.XDisplayWidth(display, 0),
                                   xlib.XDisplayHeight(display, 0))
        setstate(window)
    xlib.XFlush(display)
