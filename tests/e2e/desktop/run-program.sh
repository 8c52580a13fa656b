#!/bin/sh
# Starts the program for WebKitWebDriver and records its process id and, when it ends, its exit
# status (128 + the signal when a signal ended it), so that tests can see how it ended.
"$CORVANTILE_PROGRAM" "$@" &
echo $! >"$CORVANTILE_RUN_FOLDER/pid"
wait $!
echo $? >"$CORVANTILE_RUN_FOLDER/status.part"
mv "$CORVANTILE_RUN_FOLDER/status.part" "$CORVANTILE_RUN_FOLDER/status"
