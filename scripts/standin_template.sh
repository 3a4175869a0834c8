#!/usr/bin/env bash
# Makes a template of a given size with a running stand-in's own BACKUP DATABASE: a database
# whose files are verava9_data and verava9_log, with t_sys_system and a table of filler rows
# put in by INSERTs of 100 rows each (about 2 KB a row), backed up to a path on the server.
#   scripts/standin_template.sh --port PORT --sa-password PASSWORD --size-mb N --backup PATH
# PATH is the server's (c:\big.dat); the stand-in's --root decides where that is. The
# database (tpl_big) is dropped again afterwards. Needs tsql (FreeTDS).
set -euo pipefail

port="" password="" size_mb="" backup=""
while (($#)); do
  case "$1" in
    --port) port=$2 ;;
    --sa-password) password=$2 ;;
    --size-mb) size_mb=$2 ;;
    --backup) backup=$2 ;;
    *) echo "usage: $0 --port PORT --sa-password PASSWORD --size-mb N --backup PATH" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$port" ] || [ -z "$size_mb" ] || [ -z "$backup" ]; then
  echo "usage: $0 --port PORT --sa-password PASSWORD --size-mb N --backup PATH" >&2
  exit 2
fi

rows=$((size_mb * 1024 * 1024 / 2048))
folder='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\DATA'

generate() {
  cat <<EOF
IF EXISTS (select * from master.dbo.sysdatabases where name = 'tpl_big') DROP DATABASE tpl_big
go
CREATE DATABASE tpl_big ON PRIMARY (NAME = N'verava9_data', FILENAME = N'$folder\\tpl_big.mdf') LOG ON (NAME = N'verava9_log', FILENAME = N'$folder\\tpl_big.ldf')
go
use tpl_big
CREATE TABLE t_sys_system (sys_var_id varchar(30) NOT NULL, sys_var_name varchar(40) NULL, sys_var_value varchar(20) NULL, sys_ver_flag varchar(10) NULL, sys_inited char(1) NULL)
INSERT INTO t_sys_system VALUES ('Is_Distributed', '模板', '9', '', '0')
CREATE TABLE t_filler (id int NOT NULL, payload nvarchar(4000) NULL)
go
EOF
  # 100 rows a statement, each row's text 2000 characters.
  awk -v rows="$rows" 'BEGIN {
    pad = "";
    for (i = 0; i < 2000; i++) pad = pad substr("abcdefghijklmnopqrstuvwxyz0123456789", (i % 36) + 1, 1);
    for (r = 1; r <= rows; r += 100) {
      print "INSERT INTO t_filler VALUES";
      last = (r + 99 < rows) ? r + 99 : rows;
      for (k = r; k <= last; k++) printf("(%d, N%c%s%c)%s\n", k, 39, pad, 39, (k < last) ? "," : "");
      print "go";
    }
  }'
  cat <<EOF
use master
BACKUP DATABASE tpl_big TO DISK = N'$backup' WITH INIT
go
DROP DATABASE tpl_big
go
exit
EOF
}

# tsql writes the server's messages to stderr; errors (severity above 10), a connection that
# failed and tsql's own failure all fail the script.
messages=$(mktemp)
trap 'rm -f "$messages"' EXIT
tsql_status=0
generate | tsql -H 127.0.0.1 -p "$port" -U sa -P "$password" >/dev/null 2>"$messages" ||
  tsql_status=$?
errors=$(grep -A1 -E "^Msg [0-9]+ \(severity (1[1-9]|2[0-9])|problem connecting" "$messages" ||
  true)
if [ -n "$errors" ] || ((tsql_status)); then
  echo "${errors:-$(cat "$messages")}" >&2
  echo "standin_template: making the template failed (tsql: $tsql_status)" >&2
  exit 1
fi
echo "template $backup: $rows filler rows"
