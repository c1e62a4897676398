/*
 * Finds a plug-in's embedded window below a host window by matching its size, and sends that
 * window a synthetic left click over a display connection opened and closed within each call. A
 * recursive walk of the window tree keeps the last viewable window whose size matches. Two button
 * events, a press and then a release, are built with the same fields and sent straight to that
 * window, then flushed before the display closes. A separate call installs a process-wide handler
 * that ignores every X error.
 */
#include "X11Click.h"

#include <X11/Xlib.h>

namespace
{
// Depth-first: the last match found is the deepest, the plug-in's own window
// inside the host's embedding window of the same size.
void findBySize (Display* display, Window window, int width, int height, Window& found)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.width == width
            && attributes.height == height && attributes.map_state == IsViewable)
            found = children[i];
        // The recursion runs whether or not this child matched, so a matching descendant found
        // later overwrites it.
        findBySize (display, children[i], width, height, found);
    }
    // The child list is freed only after every child has been visited, because the loop reads it
    // until then.
    if (children != nullptr)
        XFree (children);
}

void sendButton (Display* display, Window window, int type, int x, int y)
{
    XEvent event {};
    auto& button = event.xbutton;
    button.type = type;
    button.display = display;
    button.window = window;
    button.root = DefaultRootWindow (display);
    button.subwindow = None;
    button.time = CurrentTime;
    button.x = x;
    button.y = y;
    button.x_root = x;
    button.y_root = y;
    // A release reports Button1 as held in its state, as it was just before release; a press
    // reports no button held.
    button.state = type == ButtonRelease ? Button1Mask : 0;
    button.button = Button1;
    button.same_screen = True;
    XSendEvent (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}
} // namespace

bool clickInEmbeddedWindow (unsigned long hostWindow, int width, int height, int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    Window target = 0;
    findBySize (display, (Window) hostWindow, width, height, target);
    if (target != 0)
    {
        sendButton (display, target, ButtonPress, x, y);
        sendButton (display, target, ButtonRelease, x, y);
        // Sent events wait in Xlib's output buffer, and this pushes both to the server before the
        // display is closed.
        XFlush (display);
    }
    XCloseDisplay (display);
    return target != 0;
}

void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
