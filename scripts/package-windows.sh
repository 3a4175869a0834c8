#!/usr/bin/env bash
# Builds the Windows release packages, what is copied to a shop's server:
#   scripts/package-windows.sh [win64|win32]...      (default: both)
# For each architecture: a Release build (build-windows-release/, build-windows32-release/),
# the two programs stripped, their debug information kept beside the package as
# dist/db_install_pos-VERSION-ARCH-debug/*.debug (objcopy --only-keep-debug, linked back by
# --add-gnu-debuglink), and dist/db_install_pos-VERSION-ARCH.zip holding one folder with
# db_install_pos.exe, dbinstall.exe, a sample dbinstall.ini and the operator's guide
# 使用说明.txt (both GB18030 with CRLF, as Notepad on a Chinese Windows saves them), and
# SHA256SUMS. The version is the project() version of CMakeLists.txt.
#
# Signing: with DBINSTALL_SIGN_PFX (a PKCS#12 file) and DBINSTALL_SIGN_PASSWORD in the
# environment, both programs are signed with osslsigncode (SHA-256; a time stamp too when
# DBINSTALL_SIGN_TIMESTAMP_URL names a server); without them they stay unsigned.
# DBINSTALL_DIST names another folder than dist/ for the packages. scripts/check-windows-package.sh
# checks a package.
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath -m "${DBINSTALL_DIST:-dist}")
architectures=("$@")
((${#architectures[@]})) || architectures=(win64 win32)

sign() {
  local exe=$1
  local arguments=(sign -pkcs12 "$DBINSTALL_SIGN_PFX" -h sha256 -n "数据库安装程序")
  if [ -n "${DBINSTALL_SIGN_TIMESTAMP_URL:-}" ]; then
    arguments+=(-ts "$DBINSTALL_SIGN_TIMESTAMP_URL")
  fi
  # The password goes through a pipe, not the command line that the process list shows.
  osslsigncode "${arguments[@]}" -readpass <(printf '%s' "$DBINSTALL_SIGN_PASSWORD") \
    -in "$exe" -out "$exe.signed" >/dev/null
  mv "$exe.signed" "$exe"
}

# Texts for Notepad on a Chinese Windows: GB18030 with CRLF line ends.
chinese_text() {
  sed 's/$/\r/' "$1" | iconv -f UTF-8 -t GB18030 >"$2"
}

for arch in "${architectures[@]}"; do
  case $arch in
    win64) build=(scripts/build-windows.sh build-windows-release) objcopy=x86_64-w64-mingw32-objcopy ;;
    win32) build=(scripts/build-windows.sh --win32 build-windows32-release) objcopy=i686-w64-mingw32-objcopy ;;
    *)
      echo "package-windows.sh: unknown architecture '$arch' (win64 or win32)" >&2
      exit 2
      ;;
  esac
  dir=${build[-1]}
  # Release, with debug information to keep apart from the programs.
  "${build[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -- db_install_pos dbinstall
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  [ -n "$version" ] || {
    echo "package-windows.sh: no project version in $dir/CMakeCache.txt" >&2
    exit 1
  }

  name=db_install_pos-$version-$arch
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  folder=$stage/$name
  debug=$dist/$name-debug
  mkdir -p "$folder" "$dist"
  rm -rf "$debug" "$dist/$name.zip"
  mkdir -p "$debug"
  for program in db_install_pos dbinstall; do
    cp "$dir/app/$program.exe" "$folder/"
    "$objcopy" --only-keep-debug "$folder/$program.exe" "$debug/$program.exe.debug"
    "$objcopy" --strip-all "$folder/$program.exe"
    (cd "$debug" && "$objcopy" --add-gnu-debuglink="$program.exe.debug" "$folder/$program.exe")
    if [ -n "${DBINSTALL_SIGN_PFX:-}" ]; then sign "$folder/$program.exe"; fi
  done
  chinese_text app/windows/package/dbinstall.ini "$folder/dbinstall.ini"
  # The guide's name in the Chinese code page too: zip then stores it as Windows' own zip
  # folders (before Windows 10) read names, without the UTF-8 flag they ignore.
  guide=$(printf '使用说明.txt' | iconv -f UTF-8 -t GB18030)
  chinese_text app/windows/package/使用说明.txt "$folder/$guide"
  (cd "$folder" && LC_ALL=C sha256sum -- *.exe *.ini "$guide" >SHA256SUMS)
  (cd "$stage" && LC_ALL=C zip -q -X -r "$dist/$name.zip" "$name")
  rm -rf "$stage"
  trap - EXIT
  echo "$dist/$name.zip"
done
