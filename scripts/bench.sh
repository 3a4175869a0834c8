#!/usr/bin/env bash
# Benchmarks of the installer, each figure against a floor measured in the same run:
#   - start-up to first paint and peak memory of db_install_pos against a bare Qt window with
#     one label (bench/bare_window.cpp), both ended by DBINSTALL_EXIT_AFTER_FIRST_PAINT;
#   - the template copy (rt::PosixPlatform::copy_file, bench/platform_copy.cpp) against cp;
#   - a whole installation by dbinstall against the stand-in, against the same statements
#     replayed with tsql plus cp of the template (and rm of the copy, as the installer does);
#   - the stand-in's RESTORE and its peak memory (scripts/standin_bench.sh) against cp.
# Benchmarks, not tests: nothing here passes or fails on a figure.
#
#   scripts/bench.sh [--quick] [--only startup|copy|install|standin] [--no-build] [--keep]
#   scripts/bench.sh --large      a 2 GB template installed by dbinstall, the stand-in's peak
#                                 (--large-mb N: another size)
#
# Results: a table on standard output and in build/bench/ (results.json, results-quick.json
# or large.json; hyperfine's own exports under raw/). Needs hyperfine, tsql (freetds-bin),
# Xvfb, /usr/bin/time and python3 (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

quick=0 large=0 large_mb=2048 only="" build_first=1 keep=0
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --large) large=1 ;;
    --large-mb) large=1 large_mb=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) build_first=0 ;;
    --keep) keep=1 ;;
    *) sed -n '2,19s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done

build=${DBINSTALL_BUILD_DIR:-build}
case $build in /*) ;; *) build=$repo/$build ;; esac
out=$build/bench
raw=$out/raw
work=$out/work
mkdir -p "$raw"
rm -rf "$work"
mkdir -p "$work"

if ((large)); then
  results=$out/large.json
elif ((quick)); then
  results=$out/results-quick.json
else
  results=$out/results.json
fi
# A part alone leaves the last whole run's results alone.
[ -z "$only" ] || results=${results%.json}-$only.json
rm -f "$results"

# Sizes and repetitions: --quick stays under two minutes.
if ((quick)); then
  startup_rounds=3 startup_runs=10 rss_runs=5
  copy_mb=64 copy_runs=8
  install_sizes=(10 50) install_runs=3
  standin_mb=20
else
  startup_rounds=5 startup_runs=20 rss_runs=11
  copy_mb=1024 copy_runs=7
  install_sizes=(${DBINSTALL_BENCH_SIZES:-10 100 1000}) install_runs=5
  standin_mb=200
fi

for tool in hyperfine tsql Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (scripts/setup.sh)" >&2; exit 1; }

if ((build_first)); then
  configure=()
  [ -f "$build/build.ninja" ] || configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  scripts/build.sh "$build" "${configure[@]}" -- \
    db_install_pos dbinstall sqlserver_standin bare_window platform_copy >/dev/null
fi
app=$build/app/db_install_pos
bare=$build/bench/bare_window
dbinstall=$build/app/dbinstall
standin=$build/standin/server/sqlserver_standin
platform_copy=$build/bench/platform_copy

results_tool() { python3 "$repo/bench/bench_results.py" "$@"; }
row() { results_tool add "$results" "$@"; }
median() { results_tool median "$@"; }
ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }

pids=()
cleanup() {
  local pid
  # A stand-in runs as the child of /usr/bin/time, which leaves it running when it is ended
  # itself: the children first.
  for pid in "${pids[@]}"; do
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((keep)); then echo "bench: scratch files kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

results_tool meta "$results" "mode=$( ((large)) && echo large || { ((quick)) && echo quick || echo full; })" \
  "date=$(date -u +%Y-%m-%dT%H:%M:%SZ)" "commit=$(git rev-parse --short HEAD 2>/dev/null || echo -)" \
  "cpus=$(nproc)" "kernel=$(uname -r)" "memory=$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)" \
  "file_system=$(stat -f -c %T "$work")" "load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)"

want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# --- the SQL Server stand-in ------------------------------------------------------------
sa_password='Bench-Passw0rd!'
# Starts a stand-in on ROOT (under /usr/bin/time -v when a report file is given); sets
# standin_pid and port.
start_standin() {
  local root=$1 report=${2:-} log
  log=$(mktemp "$work/standin.XXXXXX")
  if [ -n "$report" ]; then
    /usr/bin/time -v -o "$report" "$standin" --port 0 --root "$root" --sa-password "$sa_password" \
      >"$log" 2>&1 &
  else
    "$standin" --port 0 --root "$root" --sa-password "$sa_password" >"$log" 2>&1 &
  fi
  standin_pid=$!
  pids+=("$standin_pid")
  for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    sleep 0.1
  done
  port=$(grep -o 'listening on [0-9.]*:[0-9]*' "$log" | head -1 | sed 's/.*://')
  [ -n "$port" ] || { cat "$log" >&2; echo "bench: the stand-in did not start" >&2; exit 1; }
}
# Stops it; /usr/bin/time then writes its report. The server is the child of /usr/bin/time.
stop_standin() {
  local child
  child=$(pgrep -P "$standin_pid" || true)
  kill -TERM "${child:-$standin_pid}" 2>/dev/null || true
  wait "$standin_pid" 2>/dev/null || true
}
peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"; }

# --- start-up ---------------------------------------------------------------------------
bench_startup() {
  echo "bench: start-up to first paint" >&2
  local dir=$work/startup display_file=$work/startup/display
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
  # Both programs see the same environment: a display of their own, no session bus (Qt would
  # otherwise try to start one for every run), the installer's registry stand-in absent.
  (
    cd "$dir"
    export DISPLAY=:$(cat "$display_file") DBINSTALL_EXIT_AFTER_FIRST_PAINT=1 \
      XDG_RUNTIME_DIR=$dir/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus \
      DBINSTALL_REGISTRY=$dir/registry.reg
    for platform in xcb offscreen; do
      # Alternating rounds, so that both meet the same load on a shared machine.
      for round in $(seq "$startup_rounds"); do
        QT_QPA_PLATFORM=$platform hyperfine -N -w 2 -r "$startup_runs" \
          --export-json "$raw/startup-$platform-$round.json" "$bare" "$app" >/dev/null
      done
      local files=("$raw"/startup-"$platform"-*.json) label="Xvfb"
      [ "$platform" = offscreen ] && label="offscreen, no display server"
      row "start-up to first paint ($label)" ms \
        "$(ms "$(median "${files[@]}" --command db_install_pos)")" \
        "$(ms "$(median "${files[@]}" --command bare_window)")" "bare Qt window" \
        "$([ "$platform" = xcb ] && echo "<= 1.2x")" \
        "median of $((startup_rounds * startup_runs)) runs each, in $startup_rounds alternating rounds"
    done
    local app_kb=() bare_kb=()
    for _ in $(seq "$rss_runs"); do
      bare_kb+=("$(/usr/bin/time -f %M "$bare" 2>&1 >/dev/null | tail -1)")
      app_kb+=("$(/usr/bin/time -f %M "$app" 2>&1 >/dev/null | tail -1)")
    done
    row "peak memory to first paint (Xvfb)" MB \
      "$(awk -v k="$(results_tool numbers "${app_kb[@]}")" 'BEGIN {printf "%.1f", k / 1024}')" \
      "$(awk -v k="$(results_tool numbers "${bare_kb[@]}")" 'BEGIN {printf "%.1f", k / 1024}')" \
      "bare Qt window" "" "peak resident set, median of $rss_runs runs each"
  )
  kill -TERM "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}

# --- the template copy ------------------------------------------------------------------
bench_copy() {
  echo "bench: template copy, $copy_mb MiB" >&2
  local dir=$work/copy
  mkdir -p "$dir"
  local source=$dir/template.dat target=$dir/qm.tmp
  head -c "$((copy_mb * 1048576))" /dev/urandom >"$source"
  sync
  # Each run starts with nothing left to write back: sync before every run.
  hyperfine -N -w 1 -r "$copy_runs" --prepare "sh -c 'rm -f $target; sync'" \
    --export-json "$raw/copy-new.json" "$platform_copy $source $target" "cp $source $target" \
    >/dev/null
  hyperfine -N -w 1 -r "$copy_runs" --prepare "sync" \
    --export-json "$raw/copy-over.json" "$platform_copy $source $target" "cp $source $target" \
    >/dev/null
  # And with the copy's data on the disk: the copy, then sync of that file (fsync).
  hyperfine -N -w 1 -r "$copy_runs" --prepare "sh -c 'rm -f $target; sync'" \
    --export-json "$raw/copy-disk.json" "sh -c '$platform_copy $source $target && sync $target'" \
    "sh -c 'cp $source $target && sync $target'" >/dev/null
  local kind
  for kind in new over disk; do
    local mine floor
    mine=$(median "$raw/copy-$kind.json" --command platform_copy)
    floor=$(median "$raw/copy-$kind.json" --command "cp $source")
    local what="no earlier copy" how="into the page cache"
    [ $kind = over ] && what="over an earlier copy"
    [ $kind = disk ] && how="and synced to disk"
    row "copy $copy_mb MiB, $what, $how" s "$mine" "$floor" "cp" "<= 1.05x" \
      "$(awk -v m="$copy_mb" -v t="$mine" 'BEGIN {printf "%.0f MiB/s", m / t}'), median of $copy_runs runs; the source in the page cache; sync before each run"
  done
  rm -f "$source" "$target"
}

# --- whole installations ----------------------------------------------------------------
# Writes DIR/install.sh (dbinstall) and DIR/floor.sh (cp, the statements dbinstall sent,
# replayed by tsql, rm) for the template c:\templates\tSIZE.dat, and DIR/reset.sh, which
# brings the server back to where both start: no database, no application login, no copy.
write_install_scripts() {
  local dir=$1 size=$2 root=$3
  cat >"$dir/reset.sh" <<EOF
tsql -H 127.0.0.1 -p $port -U sa -P '$sa_password' >/dev/null 2>&1 <<'SQL'
IF EXISTS (select * from master.dbo.sysdatabases where name = 'verava9') DROP DATABASE verava9
go
exec sp_droplogin 'verava9'
go
exit
SQL
rm -f '$root/qm.tmp'
sync
EOF
  printf '%s\n' "$sa_password" >"$dir/password"
  cat >"$dir/install.sh" <<EOF
cd '$dir'
exec '$dbinstall' --server 127.0.0.1,$port --data-folder 'C:\\data' \\
  --template 'c:\\templates\\t$size.dat' --password-file '$dir/password' "\$@" >/dev/null
EOF
  sh "$dir/reset.sh"
  rm -f "$dir/sql.log"
  sh "$dir/install.sh" --sql-log "$dir/sql.log" 2>"$dir/first.err" ||
    { cat "$dir/first.err" >&2; echo "bench: dbinstall failed with $size MB" >&2; exit 1; }
  results_tool replay "$dir/sql.log" "$dir"
  {
    echo "cp '$root/templates/t$size.dat' '$root/qm.tmp'"
    local script login
    for script in "$dir"/[0-9]*-*.sql; do
      login=$(basename "$script" .sql)
      login=${login#*-}
      local password=$sa_password
      [ "$login" = sa ] || password=wnqzpte  # the application login's fixed password
      echo "tsql -H 127.0.0.1 -p $port -U '$login' -P '$password' <'$script' >>'$dir/floor.out' 2>&1"
    done
    echo "rm -f '$root/qm.tmp'"
  } >"$dir/floor.sh"
  # The replay must do what the installer did: the restore's report and no new failures.
  sh "$dir/reset.sh"
  rm -f "$dir/floor.out"
  sh "$dir/floor.sh"
  grep -q "RESTORE DATABASE successfully processed" "$dir/floor.out" ||
    { cat "$dir/floor.out" >&2; echo "bench: the replayed statements did not restore" >&2; exit 1; }
}

bench_install() {
  local dir=$work/install
  local root=$dir/root
  mkdir -p "$root/data" "$root/templates"
  start_standin "$root"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\r\n"SQLDataRoot"="C:"\r\n' \
    >"$dir/registry.reg"
  export DBINSTALL_DRIVE_ROOT=$root DBINSTALL_REGISTRY=$dir/registry.reg
  local size
  for size in "${install_sizes[@]}"; do
    echo "bench: whole installation, $size MB template" >&2
    local started made
    started=$(date +%s.%N)
    "$repo/scripts/standin_template.sh" --port "$port" --sa-password "$sa_password" \
      --size-mb "$size" --backup "c:\\templates\\t$size.dat" >/dev/null
    made=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
    local runs=$install_runs
    mkdir -p "$dir/$size"
    write_install_scripts "$dir/$size" "$size" "$root"
    hyperfine -N -w 1 -r "$runs" --prepare "sh $dir/$size/reset.sh" \
      --export-json "$raw/install-$size.json" "sh $dir/$size/install.sh" "sh $dir/$size/floor.sh" \
      >/dev/null
    row "whole installation, $size MB template" s \
      "$(median "$raw/install-$size.json" --command install.sh)" \
      "$(median "$raw/install-$size.json" --command floor.sh)" "tsql + cp" "" \
      "median of $runs runs; the template made by the stand-in in $made s; the server reset and synced before each run"
    rm -f "$root/templates/t$size.dat"
  done
  sh "$dir/${install_sizes[-1]}/reset.sh"
  stop_standin
}

# --- the stand-in -----------------------------------------------------------------------
bench_standin() {
  echo "bench: the stand-in, $standin_mb MB template" >&2
  local line
  line=$(DBINSTALL_BUILD_DIR=$build "$repo/scripts/standin_bench.sh" --size-mb "$standin_mb" --dir "$work/standin")
  echo "$line" >"$raw/standin.txt"
  # template N MB (backup B MB): make M s, peak P MB; restore R s (server S s), peak Q MB; cp C s; ...
  local backup restore restore_peak cp
  backup=$(sed -n 's/.*(backup \([0-9.]*\) MB).*/\1/p' <<<"$line")
  restore=$(sed -n 's/.*; restore \([0-9.]*\) s.*/\1/p' <<<"$line")
  restore_peak=$(sed -n 's/.*restore [^;]*, peak \([0-9.]*\) MB;.*/\1/p' <<<"$line")
  cp=$(sed -n 's/.*; cp \([0-9.]*\) s;.*/\1/p' <<<"$line")
  row "stand-in RESTORE of a $standin_mb MB template" s "$restore" "$cp" "cp of the backup" "<= 8x" \
    "$(awk -v b="$backup" -v r="$restore" 'BEGIN {printf "%.0f MB/s", b / r}'), one run"
  row "stand-in peak memory during that RESTORE" MB "$restore_peak" "$backup" "the backup's size" \
    "$([ "$standin_mb" = 200 ] && echo "< 160 MB")" "$line"
}

# --- a 2 GB template --------------------------------------------------------------------
bench_large() {
  local dir=$work/large
  local root=$dir/root
  mkdir -p "$root/data" "$root/templates"
  echo "bench: making a $large_mb MB template" >&2
  start_standin "$root" "$dir/make.time"
  local started made
  started=$(date +%s.%N)
  "$repo/scripts/standin_template.sh" --port "$port" --sa-password "$sa_password" \
    --size-mb "$large_mb" --backup "c:\\templates\\t$large_mb.dat" >/dev/null
  made=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
  stop_standin
  # A fresh server on the same drives, so that its peak is the installation's alone.
  start_standin "$root" "$dir/install.time"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\r\n"SQLDataRoot"="C:"\r\n' \
    >"$dir/registry.reg"
  export DBINSTALL_DRIVE_ROOT=$root DBINSTALL_REGISTRY=$dir/registry.reg
  echo "bench: installing it with dbinstall" >&2
  mkdir -p "$dir/run"
  write_install_scripts "$dir/run" "$large_mb" "$root"  # one installation and one replay
  hyperfine -N -r 1 --prepare "sh $dir/run/reset.sh" --export-json "$raw/large.json" \
    "sh $dir/run/install.sh" "sh $dir/run/floor.sh" >/dev/null
  sh "$dir/run/reset.sh"
  stop_standin
  local bytes
  bytes=$(stat -c %s "$root/templates/t$large_mb.dat")
  row "whole installation, $large_mb MB template" s \
    "$(median "$raw/large.json" --command install.sh)" \
    "$(median "$raw/large.json" --command floor.sh)" "tsql + cp" "" \
    "one run each after one untimed of each; the template made by the stand-in in $made s"
  row "stand-in peak memory over those installations" MB "$(peak_mb "$dir/install.time")" \
    "$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1048576}')" "the template's size" "" \
    "making the template: peak $(peak_mb "$dir/make.time") MB"
}

if ((large)); then
  bench_large
else
  want startup && bench_startup
  want copy && bench_copy
  want install && bench_install
  want standin && bench_standin
fi

results_tool meta "$results" "load_at_end=$(cut -d' ' -f1-3 /proc/loadavg)"
echo
results_tool table "$results" | tee "${results%.json}.txt"
echo
echo "bench: $results" >&2
