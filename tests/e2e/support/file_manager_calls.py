# Prints the ShowItems calls that a python3-dbusmock org.freedesktop.FileManager1 object received, as
# JSON: [{"uris": […], "startup": …}, …]. The bus address is the first argument.
import json
import sys

import dbus

bus = dbus.bus.BusConnection(sys.argv[1])
mock = bus.get_object("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1")
calls = mock.GetCalls(dbus_interface="org.freedesktop.DBus.Mock")
print(json.dumps([{"uris": [str(uri) for uri in args[0]], "startup": str(args[1])} for _, method, args in calls if method == "ShowItems"]))
