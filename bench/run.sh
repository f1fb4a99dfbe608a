#!/usr/bin/env bash
# Speed of the raster library's 1-bit renders, explicit threshold, halftone
# screens and gray conversion on a generated 24-megapixel RGB image, beside
#  (a) a plain memcpy of the source image (the floor), and
#  (b) ImageMagick doing the nearest equivalent,
# all on one processor core. ImageMagick is timed as whole processes, minus a
# run of the same command line that only reads and writes the image, so that
# its file input and output do not count against it.
#
# Usage: bench/run.sh [build-dir]      (default build-bench; CORE=n picks the core)
# Targets: threshold, ordered and halftone renders within 4x the memcpy floor,
# error diffusion within 10x, each at least 5x faster than ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
CORE=${CORE:-2}
IM=${IM:-convert-im6.q16}
command -v "$IM" >/dev/null || { echo "$IM is not installed" >&2; exit 1; }

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target bench_raster >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Generous resource limits, so that ImageMagick keeps the image in memory.
cat >"$WORK/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
POLICY

echo "Running the benchmarks on core $CORE..." >&2
BENCH_PPM="$WORK/source.ppm" BENCH_PGM="$WORK/gray.pgm" taskset -c "$CORE" "$BUILD/bin/bench_raster" \
  --benchmark_repetitions=5 --benchmark_out="$WORK/bench.json" --benchmark_out_format=json >/dev/null

echo "Timing ImageMagick..." >&2
WORK="$WORK" CORE="$CORE" IM="$IM" python3 - <<'PY'
import json, os, subprocess, time

work, core, im = os.environ["WORK"], os.environ["CORE"], os.environ["IM"]
env = dict(os.environ, MAGICK_CONFIGURE_PATH=work, MAGICK_THREAD_LIMIT="1")

# Our times: the fastest of the repetitions (noise only ever adds time).
ours = {}
for b in json.load(open(os.path.join(work, "bench.json")))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    name = b["run_name"]
    ours[name] = min(ours.get(name, ms), ms)

def run_im(args, reps=3):
    best = None
    for _ in range(reps):
        start = time.perf_counter()
        subprocess.run(["taskset", "-c", core, im, "-limit", "thread", "1"] + args, env=env, check=True)
        t = (time.perf_counter() - start) * 1e3
        best = t if best is None else min(best, t)
    return best

rgb, gray = os.path.join(work, "source.ppm"), os.path.join(work, "gray.pgm")
out_rgb, out_gray = "ppm:" + os.path.join(work, "out.ppm"), "pgm:" + os.path.join(work, "out.pgm")
io = {"rgb": run_im([rgb, out_rgb]), "gray": run_im([gray, out_gray])}
ops = {}
def im_op(key, src, args):
    if key not in ops:
        infile, outfile = (rgb, out_rgb) if src == "rgb" else (gray, out_gray)
        ops[key] = max(run_im([infile] + args + [outfile]) - io[src], 1e-3)
    return ops[key], key

# name, our benchmark, target (x memcpy), ImageMagick equivalent
G, T, O, F = "-colorspace Gray", "-threshold 50%", "-ordered-dither o8x8", "-dither FloydSteinberg -monochrome"
rows = [
    ("render 1 (no dither, RGB in)", "BM_Render1Bit/renderType:1", 4, ("rgb", G + " " + T)),
    ("render 2 (ordered 8x8)", "BM_Render1Bit/renderType:2", 4, ("rgb", G + " " + O)),
    ("render 4 (dot screen)", "BM_Render1Bit/renderType:4", 4, ("rgb", G + " " + O)),
    ("render 5 (line screen)", "BM_Render1Bit/renderType:5", 4, ("rgb", G + " " + O)),
    ("render 3 (Floyd-Steinberg)", "BM_Render1Bit/renderType:3", 10, ("rgb", F)),
    ("render 7 (Jarvis-Judice-Ninke)", "BM_Render1Bit/renderType:7", 10, ("rgb", F)),
    ("render 8 (Stucki)", "BM_Render1Bit/renderType:8", 10, ("rgb", F)),
    ("render 9 (Sierra)", "BM_Render1Bit/renderType:9", 10, ("rgb", F)),
    ("explicit threshold (gray in)", "BM_Threshold", 4, ("gray", T)),
    ("halftone screen 1 (round)", "BM_Halftone/screen:1", 4, ("gray", O)),
    ("halftone screen 2 (line)", "BM_Halftone/screen:2", 4, ("gray", O)),
    ("halftone screen 3 (square)", "BM_Halftone/screen:3", 4, ("gray", O)),
    ("halftone screen 4 (ellipse)", "BM_Halftone/screen:4", 4, ("gray", O)),
    ("gray conversion (RGB to 8-bit)", "BM_ToGray", None, ("rgb", G)),
]
floor = ours["BM_MemcpySource"]
print(f"24-megapixel RGB source (6000 x 4000), one core; memcpy of the source: {floor:.2f} ms")
print(f"ImageMagick read+write only: RGB {io['rgb']:.0f} ms, gray {io['gray']:.0f} ms (subtracted)")
print()
print(f"{'operation':34} {'ms':>8} {'x memcpy':>9} {'target':>7} {'IM ms':>8} {'IM / ours':>10} {'>= 5x':>6}  IM command")
failed = 0
for label, bench, target, (src, args) in rows:
    t = ours[bench]
    im_ms, cmd = im_op(args + "|" + src, src, args.split())
    ratio, speedup = t / floor, im_ms / t
    ok_floor = target is None or ratio <= target
    ok_im = speedup >= 5
    failed += (not ok_floor) + (not ok_im)
    tgt = f"<={target}x" if target else "-"
    mark = "" if ok_floor else " MISSED"
    print(f"{label:34} {t:8.2f} {ratio:8.2f}x {tgt:>7} {im_ms:8.0f} {speedup:9.1f}x {'yes' if ok_im else 'NO':>6}  {args}{mark}")
print()
print("all targets met" if not failed else f"{failed} target(s) missed")
PY

# One property change of each dialog beside its conversion alone.
echo >&2
echo "Dialog property changes..." >&2
cmake --build "$BUILD" -j 4 --target dialogs_bench >/dev/null
taskset -c "$CORE" "$BUILD/bin/dialogs_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
