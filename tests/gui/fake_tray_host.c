/* A stand-in notification area for the GUI test: owns the StatusNotifier watcher name on the
 * session bus, accepts item registrations and prints each one ("registered SENDER PATH"). */
#include <gio/gio.h>
#include <stdio.h>

static const char XML[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static void on_call(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                    const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer u) {
  (void)c;
  (void)path;
  (void)iface;
  (void)u;
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar *item = NULL;
    g_variant_get(params, "(&s)", &item);
    printf("registered %s %s\n", sender, item);
    fflush(stdout);
  }
  g_dbus_method_invocation_return_value(inv, NULL);
}

static GVariant *on_get(GDBusConnection *c, const gchar *sender, const gchar *path,
                        const gchar *iface, const gchar *prop, GError **err, gpointer u) {
  (void)c;
  (void)sender;
  (void)path;
  (void)iface;
  (void)err;
  (void)u;
  if (g_strcmp0(prop, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(prop, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(NULL, 0);
}

static const GDBusInterfaceVTable VTABLE = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection *c, const gchar *name, gpointer u) {
  (void)name;
  GDBusNodeInfo *info = u;
  g_dbus_connection_register_object(c, "/StatusNotifierWatcher", info->interfaces[0], &VTABLE, NULL,
                                    NULL, NULL);
}

static void on_name(GDBusConnection *c, const gchar *name, gpointer u) {
  (void)c;
  (void)name;
  (void)u;
  printf("ready\n");
  fflush(stdout);
}

int main(void) {
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(XML, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, NULL, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
