// xpixels WINDOW X,Y ...
// The checker the examples script uses for the window example (not built against Tessavo):
// prints the pixel at each X,Y of the X window WINDOW (a decimal id) on the display DISPLAY
// names, one "RRGGBB" a line. Exit status: 0 done, 1 no display, window or picture, 2 bad
// arguments.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xpixels WINDOW X,Y ...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 10);
    if (*end != '\0' || window == 0) {
        std::fprintf(stderr, "xpixels: WINDOW must be a decimal window id\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xpixels: cannot open the display\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "xpixels: no window %lu\n", window);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "xpixels: cannot read the window's picture\n");
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        int x = -1, y = -1;
        if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= attributes.width ||
            y >= attributes.height) {
            std::fprintf(stderr, "xpixels: %s is not a point X,Y inside the %d x %d window\n", argv[i],
                         attributes.width, attributes.height);
            status = 2;
            break;
        }
        std::printf("%06lX\n", XGetPixel(image, x, y) & 0xFFFFFFul);
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return status;
}
