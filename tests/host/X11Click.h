#pragma once

// A left click sent straight to the deepest window of the given size below a
// host window, as the X server delivers a real click to a plug-in's own
// window embedded there. False when there is no display or no such window.
bool clickInEmbeddedWindow (unsigned long hostWindow, int width, int height, int x, int y);

// Without a window manager some of the atoms a window's properties name do
// not exist, and Xlib's default handler ends the process on the error a
// desktop window then raises. Installs a handler that ignores X errors.
void ignoreXErrors();
