#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows build's programs and tests:
#   scripts/wine-prefix.sh [DIR]        (DIR defaults to build-windows/wineprefix)
# An existing DIR is removed first. The prefix is 64-bit and boots without asking for Mono or
# Gecko. The installer's fonts "宋体", "仿宋_GB2312" and "隶书" are mapped to the AR PL
# fonts Debian ships (fonts-arphic-gbsn00lp, fonts-arphic-ukai), as a user would, under
# HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements. Without the mapping Wine draws their
# Chinese with some other face but every Latin letter and digit as an empty box. "宋体" goes
# to the GB Song face "AR PL SungtiL GB", whose characters are one em wide as SimSun's are (in
# "AR PL UMing CN" they are 14 pixels at 10 points, and the check-code dialog's warning no
# longer fits). Message boxes reach "SimSun" through Wine's font linking, which draws only
# empty boxes from SungtiL GB: "SimSun" goes to "AR PL UMing CN" (fonts-arphic-uming).
# Windows are left unmanaged: on an Xvfb display without a window manager, managed windows
# wait for one at every change. The programs' ODBC driver is "FreeTDS" (DBINSTALL_ODBC_DRIVER
# in the prefix's user environment): Wine's odbc32 hands every call to the host's unixODBC,
# whose FreeTDS is the only SQL Server driver there, and which Microsoft's driver names do not
# reach. The prefix is 64-bit; 32-bit programs run in it as on 64-bit Windows (WOW64).
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(realpath -m "${1:-build-windows/wineprefix}")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8

if [ -d "$prefix" ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
wineboot --init </dev/null >/dev/null 2>&1
# Title bars draw their buttons in Wine's own Marlett, which Debian's Wine does not find in its
# data folder: without this copy the close box shows the letter "r".
marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$marlett" ]; then cp "$marlett" "$prefix/drive_c/windows/Fonts/"; fi

# regedit reads UTF-16 with a byte order mark whatever the locale, so the names survive.
fonts=$prefix/drive_c/font-replacements.reg
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"宋体"="AR PL SungtiL GB"
"仿宋_GB2312"="AR PL UKai CN"
"隶书"="AR PL UKai CN"
"SimSun"="AR PL UMing CN"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Environment]
"DBINSTALL_ODBC_DRIVER"="FreeTDS"
REG
} >"$fonts"
wine regedit /S 'C:\font-replacements.reg' </dev/null >/dev/null 2>&1
rm -f "$fonts"
# The registry reaches the files only when the server ends.
wineserver -w
