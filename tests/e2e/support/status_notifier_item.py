# Prints what a StatusNotifier item shows, as JSON: its title, whether it is a menu, and its menu
# (label, enabled and type of each top-level entry, read through com.canonical.dbusmenu).
# Arguments: the item's bus name and object path, and optionally "click" and the label of an entry
# to click (then nothing is printed); the bus is DBUS_SESSION_BUS_ADDRESS.
import json
import sys

import dbus

bus = dbus.SessionBus()
item = bus.get_object(sys.argv[1], sys.argv[2])
properties = item.GetAll("org.kde.StatusNotifierItem", dbus_interface=dbus.PROPERTIES_IFACE)
menu = bus.get_object(sys.argv[1], str(properties["Menu"]))
_, (_, _, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")
if sys.argv[3:4] == ["click"]:
    for number, entry, _ in children:
        if str(entry.get("label", "")) == sys.argv[4]:
            menu.Event(number, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface="com.canonical.dbusmenu")
    sys.exit(0)
entries = []
for _, entry, _ in children:
    entries.append(
        {
            "label": str(entry.get("label", "")),
            "enabled": bool(entry.get("enabled", True)),
            "type": str(entry.get("type", "standard")),
        }
    )
print(
    json.dumps(
        {
            "title": str(properties.get("Title", "")),
            "itemIsMenu": bool(properties.get("ItemIsMenu", False)),
            "menu": entries,
        }
    )
)
