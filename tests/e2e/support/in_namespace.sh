#!/bin/sh
# Runs the command only inside a network namespace other than the one the test run started in
# (CORVANTILE_RUN_NET_NS, as /proc/self/ns/net names it), so that nothing it does reaches this
# machine's own networks.
here=$(readlink /proc/self/ns/net)
if [ -z "$CORVANTILE_RUN_NET_NS" ] || [ "$here" = "$CORVANTILE_RUN_NET_NS" ]; then
  echo "in_namespace.sh: refusing to run outside a network namespace of the test's own" >&2
  exit 97
fi
exec "$@"
