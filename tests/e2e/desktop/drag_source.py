#!/usr/bin/python3
# Another program's window offering the files named on its command line as a text/uri-list drag, as
# a file manager does. Prints its X window id once shown, then "drag-end <action>" after each drag.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]

window = Gtk.Window(title='drag source')
window.set_default_size(120, 120)
window.set_keep_above(True)
area = Gtk.EventBox()
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new('text/uri-list', 0, 0)], Gdk.DragAction.COPY)
area.connect('drag-data-get', lambda _widget, _context, data, _info, _time: data.set_uris(uris))
area.connect('drag-end', lambda _widget, context: print('drag-end', int(context.get_selected_action()), flush=True))
window.connect('map-event', lambda *_: print(window.get_window().get_xid(), flush=True))
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
