#!/usr/bin/env bash
# Draws the program's icon (a database cylinder with a green arrow going into it) with
# ImageMagick: PNG images of 64, 48, 32 and 16 pixels and a Windows .ico holding all four.
# Usage: make_icon.sh [output-directory]   (default: the directory of this script)
set -euo pipefail

out="${1:-$(cd "$(dirname "$0")" && pwd)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One drawing on a 256-pixel canvas per size; the stroke widths grow for the small sizes so
# that the outline and the arrow still read at 16 pixels.
draw() {  # draw <stroke-scale> <file>
  local k="$1"
  convert -size 256x256 xc:none \
    -stroke '#123a7a' -strokewidth "$((12 * k / 10))" \
    -fill '#2b6cd4' -draw 'rectangle 36,58 180,202' \
    -draw 'ellipse 108,202 72,28 0,180' \
    -stroke none -draw 'rectangle 42,58 174,202' \
    -stroke '#123a7a' -strokewidth "$((12 * k / 10))" \
    -draw 'line 36,58 36,202' -draw 'line 180,58 180,202' \
    -fill none -strokewidth "$((9 * k / 10))" \
    -draw 'ellipse 108,106 72,28 0,180' -draw 'ellipse 108,154 72,28 0,180' \
    -fill '#9cc7f7' -strokewidth "$((12 * k / 10))" -draw 'ellipse 108,58 72,28 0,360' \
    -stroke white -strokewidth "$((14 * k / 10))" -fill '#23a042' \
    -draw 'polygon 178,84 226,84 226,150 250,150 202,214 154,150 178,150' \
    -stroke '#0d5a22' -strokewidth "$((7 * k / 10))" \
    -draw 'polygon 178,84 226,84 226,150 250,150 202,214 154,150 178,150' \
    "$2"
}

for size in 64 48 32 16; do
  scale=10
  ((size <= 16)) && scale=20
  ((size == 32)) && scale=14
  draw "$scale" "$work/master_$size.png"
  # No time stamps in the files, so that a rerun gives the same bytes.
  convert "$work/master_$size.png" -filter Lanczos -resize "${size}x${size}" -depth 8 -strip \
    -define png:color-type=6 -define png:exclude-chunks=date,time \
    "$out/db_install_pos_${size}.png"
done
convert "$out/db_install_pos_16.png" "$out/db_install_pos_32.png" \
  "$out/db_install_pos_48.png" "$out/db_install_pos_64.png" -strip "$out/db_install_pos.ico"
