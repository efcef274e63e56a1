/* What the idle benchmark does to the real window on its private X server, as a user would:
 *   find TITLE   print the id of the top-level window of that title
 *   close ID     ask the window to close (the close request a title bar would send)
 *   move X Y     move the pointer to a screen point (input, as far as the page can tell)
 *   lit ID X Y W H   print how many pixels of that part of the window are lit (any channel
 *                over a quarter of full), to tell a painted page from a blank one
 * Plain Xlib and XTest; no window manager is needed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* GTK names its hidden group leader like the window: the largest window of the title wins. */
static void find_titled(Display *d, Window w, const char *title, Window *best, long *area) {
  char *name = NULL;
  if (XFetchName(d, w, &name) && name) {
    XWindowAttributes a;
    if (strcmp(name, title) == 0 && XGetWindowAttributes(d, w, &a) &&
        (long)a.width * a.height > *area) {
      *best = w;
      *area = (long)a.width * a.height;
    }
    XFree(name);
  }
  Window root, parent, *kids = NULL;
  unsigned int n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned int i = 0; i < n; ++i) find_titled(d, kids[i], title, best, area);
    if (kids) XFree(kids);
  }
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  const char *cmd = argv[1];
  if (strcmp(cmd, "find") == 0 && argc == 3) {
    Window w = 0;
    long area = 0;
    find_titled(d, DefaultRootWindow(d), argv[2], &w, &area);
    if (!w) return 1;
    printf("0x%lx\n", w);
    return 0;
  }
  if (strcmp(cmd, "close") == 0 && argc == 3) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  if (strcmp(cmd, "move") == 0 && argc == 4) {
    XTestFakeMotionEvent(d, -1, atoi(argv[2]), atoi(argv[3]), 0);
    XSync(d, False);
    return 0;
  }
  if (strcmp(cmd, "lit") == 0 && argc == 7) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    int x = atoi(argv[3]), y = atoi(argv[4]);
    unsigned int width = (unsigned int)atoi(argv[5]), height = (unsigned int)atoi(argv[6]);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) {
      printf("0\n"); /* nothing of an unmapped window is on the screen */
      return 0;
    }
    XImage *img = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
    if (!img) return 1;
    long lit = 0;
    for (unsigned int j = 0; j < height; ++j) {
      for (unsigned int i = 0; i < width; ++i) {
        unsigned long p = XGetPixel(img, (int)i, (int)j);
        if (((p >> 16) & 0xff) > 64 || ((p >> 8) & 0xff) > 64 || (p & 0xff) > 64) ++lit;
      }
    }
    XDestroyImage(img);
    printf("%ld\n", lit);
    return 0;
  }
  fprintf(stderr, "unknown command\n");
  return 2;
}
