#!/usr/bin/env python3
"""Samples the colours of a grid of points on the X screen as fast as it can and prints every change as
"<ms since start> #rrggbb #rrggbb ...", until its input closes. A screenshot takes far too long to catch a
frame that lasts a few hundred milliseconds; one XGetImage of the screen does not."""
import ctypes
import select
import sys
import time

STEP = int(sys.argv[1]) if len(sys.argv) > 1 else 80

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('no X display')
root = x11.XDefaultRootWindow(display)
width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
points = [(x, y) for y in range(STEP // 2, height, STEP) for x in range(STEP // 2, width, STEP)]
print('points', ' '.join(f'{x},{y}' for x, y in points), flush=True)

ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
start = time.monotonic()
last = None
while True:
    image = x11.XGetImage(display, root, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
    if image:
        colours = ' '.join(f'#{x11.XGetPixel(image, x, y) & 0xFFFFFF:06x}' for x, y in points)
        x11.XDestroyImage(image)
        if colours != last:
            print(f'{int((time.monotonic() - start) * 1000)} {colours}', flush=True)
            last = colours
    if select.select([sys.stdin], [], [], 0.005)[0] and not sys.stdin.read(1):
        break
