#!/bin/sh
# Starts and stops the SQL Server stand-in for the Windows tests that run under Wine. Wine
# runs this script from a Windows program but can neither wait for it nor see its exit code,
# so the outcome is left in files.
#   standin_under_wine.sh start STANDIN ROOT SA_PASSWORD OUTPUT PIDFILE
#   standin_under_wine.sh stop PIDFILE STOPPED
set -u
case "$1" in
start)
  # A test that dies without stopping its server leaves it running no longer than this.
  timeout 600 "$2" --port 0 --root "$3" --sa-password "$4" >"$5" 2>&1 </dev/null &
  echo $! >"$6.new" && mv "$6.new" "$6"
  ;;
stop)
  pid=$(cat "$2")
  kill -TERM "$pid" 2>/dev/null
  tries=0
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  : >"$3"
  ;;
*)
  echo "usage: $0 start STANDIN ROOT SA_PASSWORD OUTPUT PIDFILE | stop PIDFILE STOPPED" >&2
  exit 2
  ;;
esac
