#!/usr/bin/env bash
# Measures the SQL Server stand-in at a template's size: the time to make the template by
# INSERTs and BACKUP, and the peak memory of the server doing it; then, in a fresh server on
# the same root, the time of RESTORE DATABASE of that template against `cp` of the same file,
# and the server's peak memory.
#   scripts/standin_bench.sh [--size-mb N] [--dir DIR]     (default 200 MB in a scratch dir)
# Uses build/standin/server/sqlserver_standin (or $DBINSTALL_BUILD_DIR), /usr/bin/time and
# tsql. Prints one line of figures; a benchmark, not a test.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${DBINSTALL_BUILD_DIR:-$repo/build}/standin/server/sqlserver_standin"
size_mb=200
dir=""
while (($#)); do
  case "$1" in
    --size-mb) size_mb=$2 ;;
    --dir) dir=$2 ;;
    *) echo "usage: $0 [--size-mb N] [--dir DIR]" >&2; exit 2 ;;
  esac
  shift 2
done
own_dir=0
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  own_dir=1
fi
password='Bench-Passw0rd!'
root="$dir/root"
mkdir -p "$root"

server_pid=""
# Starts the server under /usr/bin/time -v (its report goes to $1); sets $port.
start_server() {
  rm -f "$dir/listening"
  /usr/bin/time -v -o "$1" "$binary" --port 0 --root "$root" --sa-password "$password" \
    >"$dir/listening" 2>"$dir/server.err" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q listening "$dir/listening" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$dir/listening")
  [ -n "$port" ] || { echo "the stand-in did not start" >&2; cat "$dir/server.err" >&2; exit 1; }
}
stop_server() {
  [ -n "$server_pid" ] || return 0
  # The server itself stops cleanly on SIGTERM; /usr/bin/time then writes its report.
  pkill -TERM -P "$server_pid" || true
  wait "$server_pid" || true
  server_pid=""
}
# A failed step leaves no server running and, unless the caller gave the folder, no files.
on_exit() {
  stop_server
  if ((own_dir)); then rm -rf "$dir"; fi
}
trap on_exit EXIT
peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"; }
now() { date +%s.%N; }

start_server "$dir/make.time"
t0=$(now)
"$repo/scripts/standin_template.sh" --port "$port" --sa-password "$password" \
  --size-mb "$size_mb" --backup 'c:\template.dat' >/dev/null
t1=$(now)
stop_server

sync  # what the template left to write goes to disk before anything is timed
start_server "$dir/restore.time"
folder='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\DATA'
t2=$(now)
out=$(printf "RESTORE DATABASE restored FROM DISK = N'c:\\\\template.dat' WITH STATS = 10, MOVE 'verava9_data' TO N'%s\\\\r.mdf', MOVE 'verava9_log' TO N'%s\\\\r.ldf'\ngo\nexit\n" "$folder" "$folder" |
  tsql -H 127.0.0.1 -p "$port" -U sa -P "$password" 2>&1)
t3=$(now)
stop_server
echo "$out" | grep -q "RESTORE DATABASE successfully processed" ||
  { echo "the restore failed: $out" >&2; exit 1; }

sync
t4=$(now)
cp "$root/template.dat" "$dir/copy.dat"
t5=$(now)
rm -f "$dir/copy.dat"

bytes=$(stat -c %s "$root/template.dat")
# The server's own figure for the restore, without the client's connection.
server_seconds=$(echo "$out" | sed -n 's/.*RESTORE DATABASE successfully processed [0-9]* pages in \([0-9.]*\) seconds.*/\1/p')
awk -v mb="$size_mb" -v bytes="$bytes" -v make="$(awk "BEGIN {print $t1 - $t0}")" \
  -v restore="$(awk "BEGIN {print $t3 - $t2}")" -v cp="$(awk "BEGIN {print $t5 - $t4}")" \
  -v make_rss="$(peak_mb "$dir/make.time")" -v restore_rss="$(peak_mb "$dir/restore.time")" \
  -v server="$server_seconds" \
  'BEGIN {
    printf "template %d MB (backup %.1f MB): make %.2f s, peak %.1f MB; restore %.3f s (server %.3f s), peak %.1f MB; cp %.3f s; restore/cp %.2f\n",
      mb, bytes / 1048576, make, make_rss, restore, server, restore_rss, cp, restore / cp
  }'
