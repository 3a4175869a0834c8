#!/bin/sh
# Starts and stops the SQL Server stand-in for the Windows tests that run under Wine. Wine
# runs this script from a Windows program but can neither wait for it nor see its exit code,
# so the outcome is left in files.
#   standin_under_wine.sh start STANDIN ROOT SA_PASSWORD OUTPUT PIDFILE [STANDIN OPTIONS...]
#   standin_under_wine.sh stop PIDFILE STOPPED
set -u
case "$1" in
start)
  # A test that dies without stopping its server leaves it running no longer than this.
  standin=$2 root=$3 password=$4 output=$5 pidfile=$6
  shift 6
  timeout 600 "$standin" --port 0 --root "$root" --sa-password "$password" "$@" >"$output" 2>&1 \
    </dev/null &
  echo $! >"$pidfile.new" && mv "$pidfile.new" "$pidfile"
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
