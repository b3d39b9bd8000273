// A virtual pointer for the Wayland road: the test drives sway through it as a hand would.
// wlpointer W H STEP...: drives a virtual pointer on a wlroots compositor (the compositor must offer
// zwlr_virtual_pointer_manager_v1). W H: the layout's extent. STEP: "move:X,Y", "down", "up", "wait:MS".
// Build: cc -O2 -o wlpointer wlpointer.c -lwayland-client
#include <wayland-client.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// The two interfaces, declared from their published request signatures (no generated code needed).
extern const struct wl_interface vptr_interface;
static const struct wl_interface *no_types[8];
static const struct wl_interface *create_types[] = { &wl_seat_interface, &vptr_interface };
static const struct wl_message vptr_requests[] = {
    { "motion", "uff", no_types }, { "motion_absolute", "uuuuu", no_types }, { "button", "uuu", no_types },
    { "axis", "uuf", no_types }, { "frame", "", no_types }, { "axis_source", "u", no_types },
    { "axis_stop", "uu", no_types }, { "axis_discrete", "uufi", no_types }, { "destroy", "", no_types },
};
const struct wl_interface vptr_interface = { "zwlr_virtual_pointer_v1", 1, 9, vptr_requests, 0, NULL };
static const struct wl_message manager_requests[] = { { "create_virtual_pointer", "?on", create_types } };
static const struct wl_interface manager_interface = { "zwlr_virtual_pointer_manager_v1", 1, 1, manager_requests, 0, NULL };

static struct wl_proxy *manager; static struct wl_seat *seat;
static void global(void *d, struct wl_registry *r, uint32_t name, const char *iface, uint32_t v) {
    if (!strcmp(iface, manager_interface.name)) manager = wl_registry_bind(r, name, &manager_interface, 1);
    else if (!strcmp(iface, "wl_seat") && !seat) seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
}
static void global_remove(void *d, struct wl_registry *r, uint32_t n) {}
static const struct wl_registry_listener listener = { global, global_remove };
static uint32_t ms(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

int main(int argc, char **argv) {
    if (argc < 3) { fprintf(stderr, "usage: wlpointer W H move:X,Y|down|up|wait:MS...\n"); return 2; }
    uint32_t w = atoi(argv[1]), h = atoi(argv[2]);
    struct wl_display *dpy = wl_display_connect(NULL);
    if (!dpy) { fprintf(stderr, "no Wayland display\n"); return 2; }
    struct wl_registry *reg = wl_display_get_registry(dpy);
    wl_registry_add_listener(reg, &listener, NULL);
    wl_display_roundtrip(dpy);
    if (!manager) { fprintf(stderr, "compositor offers no virtual pointer\n"); return 2; }
    struct wl_proxy *p = wl_proxy_marshal_constructor(manager, 0, &vptr_interface, seat, NULL);
    wl_display_roundtrip(dpy);
    for (int i = 3; i < argc; i++) {
        unsigned x, y, t;
        if (sscanf(argv[i], "move:%u,%u", &x, &y) == 2) wl_proxy_marshal(p, 1, ms(), x, y, w, h);
        else if (!strcmp(argv[i], "down")) wl_proxy_marshal(p, 2, ms(), 0x110, 1);
        else if (!strcmp(argv[i], "up")) wl_proxy_marshal(p, 2, ms(), 0x110, 0);
        else if (sscanf(argv[i], "wait:%u", &t) == 1) { wl_display_flush(dpy); usleep(t * 1000); continue; }
        else { fprintf(stderr, "unknown step %s\n", argv[i]); return 2; }
        wl_proxy_marshal(p, 4);
        wl_display_roundtrip(dpy);
        usleep(20000);
    }
    wl_proxy_marshal(p, 8); wl_proxy_destroy(p);
    wl_display_roundtrip(dpy);
    wl_display_disconnect(dpy);
    return 0;
}
