#!/usr/bin/env bash
# Peak memory (the process's maximum resident size, by /usr/bin/time -v) of
# whole evkhost runs of the 1-bit, grayscale, duotone and paletted dialogs on a
# 24-megapixel photograph, beside the photograph's size as RGB (target:
# within 2x). The photograph: the given PNG, or scikit-image's astronaut
# (python3-skimage) enlarged to 6000 x 4000 with ImageMagick.
#
# Usage: bench/memory.sh [photo.png]   (EVKHOST: the host, default build-bench/bin/evkhost)
set -euo pipefail
cd "$(dirname "$0")/.."
HOST=${EVKHOST:-build-bench/bin/evkhost}
IM=${IM:-convert-im6.q16}
[ -x "$HOST" ] || { echo "$HOST is not built (bash bench/run.sh builds it)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (apt-get install time)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PHOTO=${1:-}
if [ -z "$PHOTO" ]; then
  PHOTO="$WORK/photo.png"
  "$IM" /usr/lib/python3/dist-packages/skimage/data/astronaut.png -resize '6000x4000!' \
    -define png:compression-level=1 "$PHOTO"
fi
size=$("${IM/convert/identify}" -format '%w %h' "$PHOTO")
rgb_mib=$(echo "$size" | awk '{printf "%.2f", $1 * $2 * 3 / 1048576}')
echo "photo: $PHOTO ($size), $rgb_mib MiB as RGB"
run() {
  local label=$1 dialog=$2
  shift 2
  local steps=()
  for s in "$@" "save result.png" ok; do steps+=(-e "$s"); done
  # Each run on a copy of the settings home, so that no run's accepted
  # values become the next one's last-used ones.
  rm -rf "$WORK/home" && cp -r "$WORK/home0" "$WORK/home"
  /usr/bin/time -v "$HOST" --dialog "$dialog" "$PHOTO" --home "$WORK/home" --out "$WORK" "${steps[@]}" \
    >/dev/null 2>"$WORK/time.txt"
  awk -v label="$label" -v src="$rgb_mib" '/Maximum resident/ {
    printf "%-32s %7.0f MiB %6.2fx\n", label, $6 / 1024, $6 / 1024 / src }' "$WORK/time.txt"
}
# The paletted dialog opens on its last-used values: optimized palette,
# Floyd-Steinberg, 256 colours, stored by an accepted run on a small picture.
mkdir -p "$WORK/home0"
"$HOST" --dialog paletted --home "$WORK/home0" /usr/lib/python3/dist-packages/skimage/data/coffee.png \
  -e 'palette Optimized' -e 'set PalettedOptionsPageDS.Colors 256' \
  -e 'set PalettedOptionsPageDS.SelectedDitherType @text="Floyd-Steinberg" in DitherItems' -e ok >/dev/null
run "1-bit line art" 1bit "set ConvMethod @itemID=0"
run "1-bit threshold 100" 1bit "set ConvMethod @itemID=0" "set ThresholdValue 100"
run "1-bit ordered" 1bit "set ConvMethod @itemID=4"
run "1-bit Floyd-Steinberg" 1bit "set ConvMethod @itemID=1"
run "1-bit halftone" 1bit "set ConvMethod @itemID=5" "set ScreenType @itemID=0"
run "gray 8-bit, default profile" gray8
run "gray 8-bit, hue weights" gray8 "set UseDefaultColorProfile 0" "set RedsValue 70"
run "gray 16-bit, hue weights" gray16 "set UseDefaultColorProfile 0" "set RedsValue 70"
run "duotone" duotone
run "paletted (optimized, F-S, 256)" paletted
run "paletted, 200 colours" paletted "set PalettedOptionsPageDS.Colors 200"
run "paletted, two changes" paletted "set PalettedOptionsPageDS.Colors 200" \
  "set PalettedOptionsPageDS.DitherIntensity 80"
run "paletted, smoothing 20" paletted "set PalettedOptionsPageDS.Smoothing 20"
