#!/bin/sh
# A stand-in for a slicer or the desktop's opener, copied under the program's name. Each start
# appends one line to $FAKE_PROGRAM_LOG: the name it was started as, its argument count, and in
# base64 its first argument's bytes and what that file held ("-" when it could not be read).
# With $FAKE_EXPORT_FROM set, it then waits $FAKE_EXPORT_DELAY seconds (default 1) and copies that
# file beside its argument as "<the argument's name without its extension>.gcode", as a user
# exporting G-code under the suggested name would.
# The PATH it was found on may hold nothing else.
PATH=/usr/bin:/bin
read_bytes=$(base64 -w0 < "$1" 2>/dev/null) || read_bytes=-
printf '%s %s %s %s\n' "$(basename "$0")" "$#" "$(printf '%s' "$1" | base64 -w0)" "${read_bytes:--}" >> "$FAKE_PROGRAM_LOG"
if [ -n "$FAKE_EXPORT_FROM" ]; then
  sleep "${FAKE_EXPORT_DELAY:-1}"
  cp "$FAKE_EXPORT_FROM" "${1%.*}.gcode"
fi
