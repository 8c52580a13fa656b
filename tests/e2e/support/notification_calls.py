# Prints the Notify calls that python3-dbusmock's notification daemon received, as JSON:
# [{"summary": …, "body": …}, …]. The bus address is the first argument.
import json
import sys

import dbus

bus = dbus.bus.BusConnection(sys.argv[1])
mock = bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
calls = mock.GetCalls(dbus_interface="org.freedesktop.DBus.Mock")
print(json.dumps([{"summary": str(args[3]), "body": str(args[4])} for _, method, args in calls if method == "Notify"]))
