#!/usr/bin/env bash
# The paletted dialog beside pngquant and ImageMagick on the generated
# 24-megapixel picture (6000 x 4000): the time of one value change of the
# dialog (optimized palette, 256 colours, with and without Floyd-Steinberg;
# smoothing, palette, conversion, blit and view copy) and of each tool, and
# the PSNR of every result against the source (ImageMagick's compare).
#
# Then the quality table on scikit-image's photographs (python3-skimage):
# the PSNR of the whole host run (optimized palette, Floyd-Steinberg at
# intensity 100, the dialog's saved result) beside pngquant --speed 3 and
# ImageMagick -dither FloydSteinberg -colors n, at 256 and 16 colours.
# Target: at least pngquant's PSNR on every photograph.
#
# Usage: bench/paletted.sh [build-dir]     (default build-bench)
# Needs pngquant and ImageMagick (convert-im6.q16, compare-im6.q16); the
# tools run as whole processes, minus a run that only reads and writes.
# Target: optimized + Floyd-Steinberg at 256 colours at least 5x faster than
# pngquant --speed 3, at a PSNR no more than 0.5 dB below it and above
# ImageMagick's -colors 256.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
IM=${IM:-convert-im6.q16}
CMP=${CMP:-compare-im6.q16}
for tool in pngquant "$IM" "$CMP"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target paletted_bench evkhost >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. bench/magick_policy.sh
magick_policy "$WORK"

echo "Running the dialog benchmark..." >&2
BENCH_PALETTED_OUT="$WORK" "$BUILD/bin/paletted_bench" --benchmark_repetitions=3 \
  --benchmark_out="$WORK/bench.json" --benchmark_out_format=json >/dev/null
"$IM" "$WORK/source.ppm" "$WORK/source.png"

WORK="$WORK" IM="$IM" CMP="$CMP" python3 - <<'PY'
import json, os, subprocess, time
work, im, cmp = os.environ["WORK"], os.environ["IM"], os.environ["CMP"]
src_png, src_ppm = os.path.join(work, "source.png"), os.path.join(work, "source.ppm")

ours = {}
for b in json.load(open(os.path.join(work, "bench.json")))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    name = b["run_name"].replace("/real_time", "")
    ours[name] = min(ours.get(name, ms), ms)

def timed(args, reps=2):
    best = None
    for _ in range(reps):
        start = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = (time.perf_counter() - start) * 1e3
        best = t if best is None else min(best, t)
    return best

def psnr(path):
    r = subprocess.run([cmp, "-metric", "PSNR", src_png, path, "null:"], capture_output=True, text=True)
    return float(r.stderr.split()[0])

io_png = timed([im, src_png, os.path.join(work, "io.png")])
rows = []
for label, key, file in [("dialog, optimized + Floyd-Steinberg", "PalettedValueChange/paletteType:3/ditherType:1", "ours-floyd.ppm"),
                         ("dialog, optimized, no dither", "PalettedValueChange/paletteType:3/ditherType:0", "ours-nodither.ppm")]:
    rows.append((label, ours[key], psnr(os.path.join(work, file))))
for label, args in [("pngquant --speed 3", ["--speed", "3"]), ("pngquant (default speed)", [])]:
    out = os.path.join(work, "pq%d.png" % len(rows))
    t = timed(["pngquant", "256", "--force", "--output", out] + args + [src_png])
    rows.append((label, t, psnr(out)))
out = os.path.join(work, "im.png")
t = timed([im, "-limit", "thread", "1", src_png, "-colors", "256", out]) - io_png
rows.append(("ImageMagick -colors 256", t, psnr(out)))

for n in (256, 16):
    for d, name in ((0, "no dither"), (1, "Floyd-Steinberg")):
        rows.append((f"conversion, optimized {n}, {name}", float("nan"), psnr(os.path.join(work, f"conv-{n}-{d}.ppm"))))
for n in (16,):
    out = os.path.join(work, "pq16.png")
    t = timed(["pngquant", str(n), "--force", "--output", out, "--speed", "3", src_png], reps=1)
    rows.append((f"pngquant --speed 3, {n} colours", t, psnr(out)))
    out = os.path.join(work, "im16.png")
    t = timed([im, "-limit", "thread", "1", src_png, "-colors", str(n), out], reps=1) - io_png
    rows.append((f"ImageMagick -colors {n}", t, psnr(out)))

print("24-megapixel picture (6000 x 4000); 256 colours unless named")
print(f"{'':40} {'ms':>9} {'PSNR dB':>8}")
for label, t, p in rows:
    print(f"{label:40} {t:9.0f} {p:8.2f}")
for k in sorted(ours):
    print(f"  {k}: {ours[k]:.0f} ms")
ofs, pq3, imq = rows[0], rows[2], rows[4]
print()
print(f"speed-up over pngquant --speed 3: {pq3[1] / ofs[1]:.1f}x (target >= 5x)")
print(f"PSNR against pngquant --speed 3: {ofs[2] - pq3[2]:+.2f} dB (target >= -0.5)")
print(f"PSNR against ImageMagick: {ofs[2] - imq[2]:+.2f} dB (target > 0)")
PY

echo >&2 "Running the quality table..."
PHOTOS=${PHOTOS:-/usr/lib/python3/dist-packages/skimage/data}
if [ ! -d "$PHOTOS" ]; then
  echo "no scikit-image photographs in $PHOTOS (apt-get install python3-skimage): quality table skipped" >&2
  exit 0
fi
psnr() { "$CMP" -metric PSNR "$1" "$2" null: 2>&1 | grep -v -i "error" | tail -1 | cut -d" " -f1; }
printf '\nPSNR in dB against the source: ours / pngquant --speed 3 / ImageMagick -dither FloydSteinberg\n'
printf '%-24s | %-26s | %-26s\n' photo "256 colours" "16 colours"
for photo in motorcycle_left.png rocket.jpg hubble_deep_field.jpg retina.jpg ihc.png; do
  [ -f "$PHOTOS/$photo" ] || continue
  "$IM" "$PHOTOS/$photo" -strip PNG24:"$WORK/photo.png" 2>/dev/null
  line=$(printf '%-24s' "$photo")
  for n in 256 16; do
    "$BUILD/bin/evkhost" --home "$WORK/home" --dialog paletted "$WORK/photo.png" \
      -e "set PalettedOptionsPageDS.Colors $n" \
      -e "set PalettedOptionsPageDS.SelectedDitherType @index=1 in DitherItems" \
      -e "set PalettedOptionsPageDS.DitherIntensity 100" \
      -e "set WConvertToPalettedDialogDS.SelectedPalette @text=Optimized in PaletteMethodList" \
      -e "save $WORK/ours.png" -e ok >/dev/null
    pngquant "$n" --speed 3 --force --output "$WORK/pq.png" "$WORK/photo.png"
    "$IM" "$WORK/photo.png" -dither FloydSteinberg -colors "$n" "$WORK/im.png" 2>/dev/null
    line+=$(printf ' | %7.2f / %7.2f / %7.2f' "$(psnr "$WORK/photo.png" "$WORK/ours.png")" \
      "$(psnr "$WORK/photo.png" "$WORK/pq.png")" "$(psnr "$WORK/photo.png" "$WORK/im.png")")
  done
  echo "$line"
done
