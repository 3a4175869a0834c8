#!/usr/bin/env bash
# Tries a whole installation without a SQL Server: starts the stand-in in a scratch
# directory, makes a demo template with the stand-in's BACKUP DATABASE, writes the settings
# the window needs and opens the installer against it. Closing the window stops the stand-in.
#
#   scripts/demo.sh [--keep]     --keep leaves the scratch directory for a look afterwards
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

keep=0
[ "${1:-}" = "--keep" ] && keep=1

build=${DBINSTALL_BUILD_DIR:-build}
scripts/setup.sh
if [ -f "$build/build.ninja" ]; then
  scripts/build.sh "$build" -- db_install_pos sqlserver_standin
else
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- db_install_pos sqlserver_standin
fi
case $build in /*) ;; *) build=$repo/$build ;; esac

scratch=$(mktemp -d /tmp/db_install_pos-demo-XXXXXX)
root=$scratch/drives
mkdir -p "$root/data" "$root/templates" "$scratch/setup"
sa_password=""  # the installer's password field starts empty

# The installer's server field starts with this machine's name; when that name is this
# machine's loopback address and port 1433 is free, the defaults reach the stand-in as they are.
port=1433
if ss -ltn 2>/dev/null | grep -q '[:.]1433 '; then port=0; fi

log=$scratch/standin.log
"$build/standin/server/sqlserver_standin" --port "$port" --root "$root" \
  --sa-password "$sa_password" >"$log" 2>&1 &
standin_pid=$!
cleanup() {
  kill -TERM "$standin_pid" 2>/dev/null || true
  wait "$standin_pid" 2>/dev/null || true
  if [ "$keep" = 1 ]; then echo "demo: files kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

for _ in $(seq 100); do
  grep -q "listening on" "$log" && break
  sleep 0.1
done
listening=$(grep -o 'listening on [0-9.]*:[0-9]*' "$log" | head -1 | sed 's/listening on //')
[ -n "$listening" ] || { cat "$log" >&2; echo "demo: the stand-in did not start" >&2; exit 1; }
port=${listening##*:}

# The demo template: a database whose files carry the logical names the installer moves,
# with the system-variable table, backed up to a file.
tsql -H 127.0.0.1 -p "$port" -U sa -P "$sa_password" >"$scratch/template.log" 2>&1 <<'SQL'
CREATE DATABASE demo_template ON PRIMARY (NAME = N'verava9_data', FILENAME = N'c:\templates\demo.mdf') LOG ON (NAME = N'verava9_log', FILENAME = N'c:\templates\demo.ldf')
go
USE demo_template
go
CREATE TABLE t_sys_system (sys_var_id varchar(40) NOT NULL, sys_var_name nvarchar(60) NULL, sys_var_value nvarchar(60) NULL, sys_ver_flag varchar(10) NULL, sys_inited char(1) NULL)
go
INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, sys_inited) VALUES ('ShopName', N'演示门店', 'demo', '', '1')
go
USE master
go
BACKUP DATABASE demo_template TO DISK = N'c:\templates\verava9.dat'
go
DROP DATABASE demo_template
go
quit
SQL
cp "$root/templates/verava9.dat" "$scratch/setup/verava9.dat"

# The registry stand-in names the server's data root, so the data folder field points into
# the stand-in's drive.
cat >"$scratch/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\MSSQLServer\Setup]
"SQLDataRoot"="C:"
REG

server="$(hostname)"
[ "$port" = 1433 ] || server="127.0.0.1,$port"
cat <<EOF2
demo: the stand-in listens on 127.0.0.1:$port with an empty sa password.
demo: server field: $server   template: $scratch/setup/verava9.dat   drives: $root
demo: the registry stand-in is $scratch/registry.reg
EOF2

cd "$scratch/setup"
export DBINSTALL_DRIVE_ROOT=$root DBINSTALL_REGISTRY=$scratch/registry.reg
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/app/db_install_pos"
else
  echo "demo: no display found; running on a virtual display (Xvfb)" >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/db_install_pos"
fi
