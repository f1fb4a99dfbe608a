#!/usr/bin/env bash
# A side-by-side picture of our halftone screens and Ghostscript's: for each
# shape (round, line, square, elliptical) at 15 and 45 degrees with a cell of
# 8 pixels, a gray ramp through our screen (left) beside the same ramp through
# Ghostscript's setscreen at the same frequency and angle (right). Ghostscript
# (Debian package ghostscript) and ImageMagick are needed for this picture
# only, never for the tests.
#
# Usage: bench/screens_vs_ghostscript.sh [build-dir] [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
OUT=${2:-screens_vs_ghostscript.png}
IM=${IM:-convert-im6.q16}
command -v gs >/dev/null || { echo "ghostscript (gs) is not installed" >&2; exit 1; }
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 6 --target screens_picture >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

CELL=8
DPI=72
FREQ=$(python3 -c "print($DPI / $CELL)")
# Spot functions: larger values turn black first.
declare -A SPOT=(
  [1]='{dup mul exch dup mul add 1 exch sub}'
  [2]='{exch pop abs 1 exch sub}'
  [3]='{abs exch abs 2 copy lt {exch} if pop 1 exch sub}'
  [4]='{dup mul 0.36 div exch dup mul add 1.89 div 1 exch sub}'
)
NAMES=([1]=round [2]=line [3]=square [4]=elliptical)
rows=()
for shape in 1 2 3 4; do
  for angle in 15 45; do
    ours="$WORK/ours-$shape-$angle.pbm"
    theirs="$WORK/gs-$shape-$angle.pbm"
    "$BUILD/bin/screens_picture" "$shape" "$angle" "$CELL" "$ours"
    cat >"$WORK/ramp.ps" <<PS
%!PS
<< /PageSize [512 128] >> setpagedevice
$FREQ $angle ${SPOT[$shape]} setscreen
512 128 scale
256 1 8 [256 0 0 1 0 0] { 256 string 0 1 255 { 1 index exch dup put } for } image
showpage
PS
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r$DPI -g512x128 -sOutputFile="$theirs" "$WORK/ramp.ps"
    row="$WORK/row-$shape-$angle.png"
    "$IM" "$ours" "$theirs" -bordercolor gray50 -border 4 +append \
      -gravity west -background white -splice 160x0 -pointsize 14 \
      -annotate +8+0 "${NAMES[$shape]} ${angle} deg" "$row"
    rows+=("$row")
  done
done
"$IM" -background white -pointsize 16 label:"ours (left) beside Ghostscript (right), cell $CELL px at $DPI dpi" \
  "${rows[@]}" -append "$OUT"
echo "wrote $OUT"
