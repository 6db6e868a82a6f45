// send_close_request <window id>
//     Asks an X11 window to close the way a window manager's close button does: a
//     WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The application decides what to
//     do with it, so a test can check that closing the window quits the program cleanly.
//
// send_close_request --hold
//     Creates the atoms WM_PROTOCOLS and WM_DELETE_WINDOW, prints "ready" and keeps them alive
//     until it is killed. On a desktop the window manager has created them long before any
//     application starts, and applications look them up only if they exist; a bare virtual
//     display (Xvfb) has no window manager, and forgets its atoms whenever its last client
//     leaves, so this stands in for one while a test runs.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <window id> | --hold\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (std::strcmp (argv[1], "--hold") == 0)
    {
        XSync (display, False);
        std::printf ("ready\n");
        std::fflush (stdout);

        for (;;)
            pause();
    }

    const auto window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (deleteWindow);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
