#!/usr/bin/env bash
# The paletted dialog as a whole process beside pngquant, on a photograph:
# a scikit-image photo (coffee.png, 600 x 400) enlarged to 24 megapixels
# (6000 x 4000) with ImageMagick, read as a PNG by evkhost, converted with an
# optimized palette and Floyd-Steinberg at 256 colours, and written as a
# paletted PNG; the settings home's last-used preset is those values, so the
# run is: open the dialog, save the result, OK. Beside it pngquant --speed 3
# (256 colours, all threads) on the same PNG. Both run as whole processes
# under /usr/bin/time in interleaved rounds; the medians of wall time and of
# peak memory (maximum resident set) are printed, with the PSNR of each result
# against the photograph (ImageMagick's compare).
#
# Usage: bench/paletted_process.sh [build-dir]   (default build-bench; ROUNDS=n, default 3)
# Needs python3-skimage (the photo), pngquant and ImageMagick (convert-im6.q16,
# compare-im6.q16). PHOTO=file.png takes another 24-megapixel PNG instead.
# Targets: evkhost at least 5x faster than pngquant --speed 3; its peak memory
# within 2x the photograph's RGB size (6000 x 4000 x 3 bytes = 69 MiB).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
ROUNDS=${ROUNDS:-3}
IM=${IM:-convert-im6.q16}
CMP=${CMP:-compare-im6.q16}
SKIMAGE=${SKIMAGE:-/usr/lib/python3/dist-packages/skimage/data}
for tool in pngquant "$IM" "$CMP" /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target evkhost >/dev/null
HOST="$BUILD/bin/evkhost"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. bench/magick_policy.sh
magick_policy "$WORK"

PHOTO=${PHOTO:-}
if [ -z "$PHOTO" ]; then
  [ -f "$SKIMAGE/coffee.png" ] || { echo "no $SKIMAGE/coffee.png (apt-get install python3-skimage)" >&2; exit 1; }
  echo "Enlarging coffee.png to 6000 x 4000..." >&2
  PHOTO="$WORK/photo.png"
  "$IM" "$SKIMAGE/coffee.png" -resize '6000x4000!' -depth 8 -type TrueColor "$PHOTO"
fi

# The last-used preset: optimized palette, Floyd-Steinberg, 256 colours,
# stored by an accepted run on the small photo.
HOME_DIR="$WORK/home"
"$HOST" --dialog paletted --home "$HOME_DIR" "$SKIMAGE/coffee.png" \
  -e 'palette Optimized' -e 'set PalettedOptionsPageDS.Colors 256' \
  -e 'set PalettedOptionsPageDS.SelectedDitherType @text="Floyd-Steinberg" in DitherItems' -e ok >/dev/null

WORK="$WORK" HOST="$HOST" PHOTO="$PHOTO" HOME_DIR="$HOME_DIR" CMP="$CMP" ROUNDS="$ROUNDS" python3 - <<'PY'
import os, statistics, subprocess

work, host, photo, home, cmp = (os.environ[k] for k in ("WORK", "HOST", "PHOTO", "HOME_DIR", "CMP"))
rounds = int(os.environ["ROUNDS"])

def timed(args):
    stats = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", stats] + args, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds, kb = open(stats).read().split()[-2:]
    return float(seconds), int(kb) / 1024.0

def psnr(path):
    r = subprocess.run([cmp, "-metric", "PSNR", photo, path, "null:"], capture_output=True, text=True)
    return float(r.stderr.split()[0])

ours_png, pq_png = os.path.join(work, "ours.png"), os.path.join(work, "pq.png")
contenders = {
    "evkhost paletted (optimized + Floyd-Steinberg)":
        [host, "--dialog", "paletted", "--home", home, photo, "-e", "save " + ours_png, "-e", "ok"],
    "pngquant 256 --speed 3 (all threads)":
        ["pngquant", "256", "--speed", "3", "--force", "--output", pq_png, photo],
}
runs = {name: [] for name in contenders}
for _ in range(rounds):
    for name, args in contenders.items():
        runs[name].append(timed(args))

source_mb = 6000 * 4000 * 3 / 1024 / 1024
print(f"24-megapixel photograph, 256 colours; medians of {rounds} interleaved rounds")
print(f"{'':50} {'s':>7} {'peak MiB':>8} {'PSNR dB':>8} {'file MB':>8}")
med = {}
for (name, r), out in zip(runs.items(), (ours_png, pq_png)):
    t = statistics.median(x[0] for x in r)
    m = statistics.median(x[1] for x in r)
    med[name] = (t, m)
    print(f"{name:50} {t:7.2f} {m:8.0f} {psnr(out):8.2f} {os.path.getsize(out) / 1e6:8.2f}")
(ot, om), (pt, _) = med.values()
print()
print(f"speed-up over pngquant --speed 3: {pt / ot:.1f}x (target >= 5x)")
print(f"peak memory: {om / source_mb:.2f}x the photograph's RGB size of {source_mb:.0f} MiB (target <= 2x)")
PY
