#!/usr/bin/env bash
# The paletted dialog beside pngquant and ImageMagick on the generated
# 24-megapixel picture (6000 x 4000): the time of one value change of the
# dialog (optimized palette, 256 colours, with and without Floyd-Steinberg;
# smoothing, palette, conversion, blit and view copy) and of each tool, and
# the PSNR of every result against the source (ImageMagick's compare).
# Target: optimized + Floyd-Steinberg at 256 colours at least 5x faster than
# pngquant --speed 3, at a PSNR no more than 0.5 dB below it and above
# ImageMagick's -colors 256. Skipped when ImageMagick is not installed.
#
# Then the tone table on scikit-image's photographs (python3-skimage):
# motorcycle_left, rocket, hubble_deep_field, retina, ihc and the gray
# camera at 8, 16, 64 and 256 colours, the whole host run (optimized palette,
# Floyd-Steinberg at intensity 100, the dialog's saved result) beside
# pngquant --speed 3, with three figures per case (ours / pngquant):
#   blurred dB  the PSNR of both pictures blurred (gaussian, sigma 1.5
#               pixels, each channel) against the blurred source: the tone
#               as the eye sees it;
#   blocks off  the smooth 8 x 8 blocks of the source (luminance standard
#               deviation below 3) whose mean is more than 3 levels off in
#               any channel: flat patches and contour bands;
#   plain dB    the PSNR against the source.
# Targets on every case: blurred at least pngquant's - 0.1 dB; blocks off at
# most max(1.2 x pngquant's, pngquant's + 5); plain at least pngquant's -
# 0.5 dB. The last column names the targets a case misses.
#
# Usage: bench/paletted.sh [build-dir]     (default build-bench)
# Needs pngquant and python3 with numpy, scipy and PIL (python3-skimage
# brings them; PYTHON=... names another interpreter); the timing part also
# ImageMagick (convert-im6.q16, compare-im6.q16). The tools run as whole
# processes, minus a run that only reads and writes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
IM=${IM:-convert-im6.q16}
CMP=${CMP:-compare-im6.q16}
PYTHON=${PYTHON:-/usr/bin/python3}
command -v pngquant >/dev/null || { echo "pngquant is not installed" >&2; exit 1; }
MAGICK=1
for tool in "$IM" "$CMP"; do
  command -v "$tool" >/dev/null || MAGICK=0
done
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target paletted_bench evkhost >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ "$MAGICK" = 1 ]; then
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

else
  echo "ImageMagick ($IM, $CMP) is not installed: the timing part is skipped" >&2
fi

echo >&2 "Running the tone table..."
PHOTOS=${PHOTOS:-/usr/lib/python3/dist-packages/skimage/data}
if [ ! -d "$PHOTOS" ]; then
  echo "no scikit-image photographs in $PHOTOS (apt-get install python3-skimage): tone table skipped" >&2
  exit 0
fi
WORK="$WORK" PHOTOS="$PHOTOS" HOST="$BUILD/bin/evkhost" "$PYTHON" - <<'PY'
import os, subprocess
import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter

work, photos, host = os.environ["WORK"], os.environ["PHOTOS"], os.environ["HOST"]

def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)

def psnr(a, b):  # inf where the pictures are the same
    with np.errstate(divide="ignore"):
        return 10 * np.log10(255.0 ** 2 / np.mean((a - b) ** 2))

def blurred(a):
    return np.stack([gaussian_filter(a[..., c], 1.5) for c in range(3)], -1)

def figures(src, out):
    h, w = src.shape[0] // 8 * 8, src.shape[1] // 8 * 8
    blocks = lambda a: a[:h, :w].reshape(h // 8, 8, w // 8, 8, -1)
    y = (0.299 * src[..., 0] + 0.587 * src[..., 1] + 0.114 * src[..., 2])[..., None]
    smooth = blocks(y).std(axis=(1, 3))[..., 0] < 3
    off = (np.abs(blocks(src).mean(axis=(1, 3)) - blocks(out).mean(axis=(1, 3))) > 3).any(-1)
    return psnr(blurred(src), blurred(out)), int((off & smooth).sum()), psnr(src, out)

print("\nTone on scikit-image's photographs: ours (optimized, Floyd-Steinberg, the host's save) / pngquant --speed 3")
print(f"{'photo @ colours':24} {'blurred dB':>15} {'blocks off':>13} {'plain dB':>15}  misses")
missing = 0
for photo in ("motorcycle_left.png", "rocket.jpg", "hubble_deep_field.jpg", "retina.jpg", "ihc.png", "camera.png"):
    if not os.path.exists(os.path.join(photos, photo)):
        continue
    source = os.path.join(work, "photo.png")
    Image.open(os.path.join(photos, photo)).convert("RGB").save(source)
    src = load(source)
    for n in (8, 16, 64, 256):
        ours, pq = os.path.join(work, "ours.png"), os.path.join(work, "pq.png")
        subprocess.run([host, "--home", os.path.join(work, "home"), "--dialog", "paletted", source,
                        "-e", f"set PalettedOptionsPageDS.Colors {n}",
                        "-e", "set PalettedOptionsPageDS.SelectedDitherType @index=1 in DitherItems",
                        "-e", "set PalettedOptionsPageDS.DitherIntensity 100",
                        "-e", "set WConvertToPalettedDialogDS.SelectedPalette @text=Optimized in PaletteMethodList",
                        "-e", f"save {ours}", "-e", "ok"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["pngquant", str(n), "--speed", "3", "--force", "--output", pq, source], check=True)
        o, q = figures(src, load(ours)), figures(src, load(pq))
        misses = [name for name, miss in (("blurred", o[0] < q[0] - 0.1),
                                          ("blocks", o[1] > max(1.2 * q[1], q[1] + 5)),
                                          ("plain", o[2] < q[2] - 0.5)) if miss]
        missing += bool(misses)
        print(f"{photo.split('.')[0] + ' @ ' + str(n):24} {o[0]:6.2f} / {q[0]:6.2f} {o[1]:5d} / {q[1]:5d} "
              f"{o[2]:6.2f} / {q[2]:6.2f}  {' '.join(misses)}")
print(f"cases that miss a target: {missing}")
PY
