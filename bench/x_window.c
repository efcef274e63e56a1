/* What the idle benchmark does to the real window on its private X server, as a user would:
 *   find TITLE   print the id of the top-level window of that title
 *   close ID     ask the window to close (the close request a title bar would send)
 *   move X Y     move the pointer to a screen point (input, as far as the page can tell)
 *   lit ID X Y W H   print how many pixels of that part of the window are lit (any channel
 *                over a quarter of full), to tell a painted page from a blank one
 *   shot ID FILE print the window as it is on the screen into FILE (binary PPM), to see where
 *                a benchmark points
 *   first-click TITLE T0 PX PY PW PH X Y TX TY TW TH
 *                from T0 (CLOCK_REALTIME nanoseconds, when the program was started) until the
 *                window of that title has drawn its page and answered a click: prints the
 *                milliseconds to the first drawing and to the first answered click (window
 *                coordinates throughout). Drawn: 1/32 of the page area PX PY PW PH lit.
 *                Then a click at X Y every 50 ms; answered: the target area TX TY TW TH was
 *                drawn (a quarter lit) before a click, and half of its pixels have changed
 *                since
 * Plain Xlib and XTest; no window manager is needed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

/* A window may go between listing it and asking about it (another program's windows come and
 * go): the call then fails and says so, instead of ending this program. */
static int ignore_x_error(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

static int lit_pixel(unsigned long p) {
  return ((p >> 16) & 0xff) > 64 || ((p >> 8) & 0xff) > 64 || (p & 0xff) > 64;
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void sleep_ms(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* The probe as it is on the screen; NULL while the window is not shown (or is gone). */
static XImage *probe(Display *d, Window w, int x, int y, unsigned int width, unsigned int height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return NULL;
  return XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
}

/* Pixels that differ between two probes by more than an eighth of full in some channel. */
static long changed(XImage *a, XImage *b) {
  long n = 0;
  for (int j = 0; j < a->height; ++j) {
    for (int i = 0; i < a->width; ++i) {
      unsigned long p = XGetPixel(a, i, j), q = XGetPixel(b, i, j);
      for (int s = 0; s < 24; s += 8) {
        int d = (int)((p >> s) & 0xff) - (int)((q >> s) & 0xff);
        if (d > 32 || d < -32) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

static void click_at(Display *d, Window w, int x, int y) {
  int rx, ry;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
}

static long lit_in(XImage *img) {
  long lit = 0;
  for (int j = 0; j < img->height; ++j)
    for (int i = 0; i < img->width; ++i) lit += lit_pixel(XGetPixel(img, i, j));
  return lit;
}

static int first_click(Display *d, char **argv) {
  const char *title = argv[2];
  long long t0 = atoll(argv[3]);
  int v[10];
  for (int i = 0; i < 10; ++i) v[i] = atoi(argv[4 + i]);
  const unsigned int pw = (unsigned int)v[2], ph = (unsigned int)v[3];
  const unsigned int tw = (unsigned int)v[8], th = (unsigned int)v[9];
  const long page_area = (long)pw * ph, target_area = (long)tw * th;
  long long deadline = now_ns() + 60000000000LL;
  Window w = 0;
  long long drawn = 0;
  while (!drawn) {
    if (now_ns() > deadline) {
      fprintf(stderr, "first-click: no page drawn within 60 s\n");
      return 1;
    }
    /* Looked up each time: the first window of that title may be GTK's hidden group leader. */
    long best = 0;
    w = 0;
    find_titled(d, DefaultRootWindow(d), title, &w, &best);
    XImage *img = w ? probe(d, w, v[0], v[1], pw, ph) : NULL;
    if (img && lit_in(img) * 32 >= page_area)
      drawn = now_ns();
    else
      sleep_ms(5);
    if (img) XDestroyImage(img);
  }
  /* The target as first seen drawn, and when; a click after that and half of its pixels
   * changed since is the answer, however long the page took to give it. */
  XImage *shown = NULL;
  long long shown_at = 0, clicked = 0, answered = 0;
  while (!answered) {
    if (now_ns() > deadline) {
      fprintf(stderr, "first-click: no click answered within 60 s\n");
      return 1;
    }
    XImage *img = probe(d, w, v[6], v[7], tw, th);
    if (!img) { /* not shown this moment: look the window up again */
      long best = 0;
      Window again = 0;
      find_titled(d, DefaultRootWindow(d), title, &again, &best);
      if (again) w = again;
    } else if (shown && clicked > shown_at && changed(shown, img) * 2 >= target_area) {
      answered = now_ns();
    } else if (!shown && lit_in(img) * 4 >= target_area) {
      shown = img;
      shown_at = now_ns();
      img = NULL;
    }
    if (img) XDestroyImage(img);
    if (!answered && now_ns() - clicked >= 50000000LL) {
      click_at(d, w, v[4], v[5]);
      clicked = now_ns();
    }
    if (!answered) sleep_ms(5);
  }
  if (shown) XDestroyImage(shown);
  printf("%lld %lld\n", (drawn - t0) / 1000000, (answered - t0) / 1000000);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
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
        lit += lit_pixel(p);
      }
    }
    XDestroyImage(img);
    printf("%ld\n", lit);
    return 0;
  }
  if (strcmp(cmd, "shot") == 0 && argc == 4) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    XImage *img = probe(d, w, 0, 0, (unsigned int)a.width, (unsigned int)a.height);
    FILE *f = img ? fopen(argv[3], "wb") : NULL;
    if (!f) return 1;
    fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
    for (int j = 0; j < img->height; ++j) {
      for (int i = 0; i < img->width; ++i) {
        unsigned long p = XGetPixel(img, i, j);
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8),
                                (unsigned char)p};
        fwrite(rgb, 1, 3, f);
      }
    }
    fclose(f);
    XDestroyImage(img);
    return 0;
  }
  if (strcmp(cmd, "first-click") == 0 && argc == 14) return first_click(d, argv);
  fprintf(stderr, "unknown command\n");
  return 2;
}
