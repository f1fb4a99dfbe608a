#!/usr/bin/env bash
# Speed as a user sees it, on a generated 24-megapixel RGB picture:
#  1. in memory: the raster library's 1-bit renders, explicit threshold,
#     halftone screens and gray conversion on all cores and on one, beside a
#     one-core memcpy of the source (the floor);
#  2. whole processes: evkhost reading a 24-megapixel PNG, converting it in a
#     dialog and saving the result PNG, beside ImageMagick (convert-im6.q16)
#     doing the same with all threads and with one; with peak memory;
#  3. one property change of each dialog beside its render alone.
# Every comparison runs its contenders in interleaved rounds and takes the
# medians, so that a burst of load on the machine hits both sides alike.
# Differences of times are printed as measured, never clamped.
#
# Usage: bench/run.sh [build-dir]      (default build-bench; ROUNDS=n, default 5)
# Targets: whole process beside ImageMagick on all threads: threshold and
# ordered >= 2x faster, Floyd-Steinberg >= 5x, grayscale >= 3x. In memory on
# all cores: threshold, ordered and screens within 1.5x the memcpy, error
# diffusion and the gray by hue weights within 3x. A property change within 1.5x the conversion; peak
# memory of a dialog run within 2x the source.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
ROUNDS=${ROUNDS:-5}
IM=${IM:-convert-im6.q16}
command -v "$IM" >/dev/null || { echo "$IM is not installed" >&2; exit 1; }

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target bench_raster dialogs_bench duotone_bench evkhost >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. bench/magick_policy.sh
magick_policy "$WORK"

echo "In-memory benchmarks (all cores, then one)..." >&2
for round in $(seq "$ROUNDS"); do
  for threads in all 1; do
    if [ "$threads" = all ]; then env=(); else env=(EVK_THREADS=1); fi
    out="$WORK/bench-$threads-$round.json"
    extra=()
    [ "$round" = 1 ] && [ "$threads" = all ] && extra=(BENCH_PPM="$WORK/source.ppm")
    env "${env[@]}" "${extra[@]}" "$BUILD/bin/bench_raster" --benchmark_min_time=0.2 \
      --benchmark_out="$out" --benchmark_out_format=json >/dev/null
  done
done
"$IM" "$WORK/source.ppm" -define png:compression-level=1 "$WORK/source.png"

WORK="$WORK" BUILD="$BUILD" IM="$IM" ROUNDS="$ROUNDS" python3 - <<'PY'
import glob, json, os, statistics, subprocess, time

work, build, im, rounds = os.environ["WORK"], os.environ["BUILD"], os.environ["IM"], int(os.environ["ROUNDS"])

def bench_medians(threads):
    runs = {}
    for path in sorted(glob.glob(os.path.join(work, f"bench-{threads}-*.json"))):
        for b in json.load(open(path))["benchmarks"]:
            ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            runs.setdefault(b["run_name"], []).append(ms)
    return {k: statistics.median(v) for k, v in runs.items()}

par, one = bench_medians("all"), bench_medians("1")
floor = one["BM_MemcpySource"]
rows = [
    ("render 1 (no dither, RGB in)", "BM_Render1Bit/renderType:1", 1.5),
    ("render 2 (ordered 8x8)", "BM_Render1Bit/renderType:2", 1.5),
    ("render 4 (fixed dot screen)", "BM_Render1Bit/renderType:4", 1.5),
    ("render 5 (fixed line screen)", "BM_Render1Bit/renderType:5", 1.5),
    ("render 3 (Floyd-Steinberg)", "BM_Render1Bit/renderType:3", 3),
    ("render 7 (Jarvis-Judice-Ninke)", "BM_Render1Bit/renderType:7", 3),
    ("render 8 (Stucki)", "BM_Render1Bit/renderType:8", 3),
    ("render 9 (Sierra)", "BM_Render1Bit/renderType:9", 3),
    ("explicit threshold (gray in)", "BM_Threshold", 1.5),
    ("halftone round, 45 deg, cell 8", "BM_Halftone/screen:1", 1.5),
    ("halftone line", "BM_Halftone/screen:2", 1.5),
    ("halftone square", "BM_Halftone/screen:3", 1.5),
    ("halftone ellipse", "BM_Halftone/screen:4", 1.5),
    ("gray conversion (RGB to 8-bit)", "BM_ToGray", None),
    ("gray by hue weights (RGB to 8-bit)", "BM_HueGray", 3),
]
missed = 0
print(f"1. In memory, 24-megapixel RGB source (6000 x 4000), medians of {rounds} interleaved rounds")
print(f"   one-core memcpy of the source: {floor:.2f} ms; cores: {os.cpu_count()}, load now {os.getloadavg()[0]:.1f}")
print(f"{'operation':34} {'all ms':>8} {'1 core ms':>10} {'x memcpy':>9} {'target':>7}  met")
for label, name, target in rows:
    t, t1 = par[name], one[name]
    ratio = t / floor
    ok = target is None or ratio <= target
    missed += not ok
    tgt = f"<={target}x" if target else "-"
    print(f"{label:34} {t:8.2f} {t1:10.2f} {ratio:8.2f}x {tgt:>7}  {'-' if target is None else 'yes' if ok else 'MISSED'}")
print()

# 2. Whole processes: read the PNG, convert, save the result.
src = os.path.join(work, "source.png")
env_im = dict(os.environ, MAGICK_CONFIGURE_PATH=work)
host = os.path.join(build, "bin", "evkhost")
home = os.path.join(work, "home")

def evk(dialog, steps, threads):
    args = [host, "--dialog", dialog, src, "--home", home, "--out", work]
    for s in steps + ["save result.png", "ok"]:
        args += ["-e", s]
    env = dict(os.environ)
    if threads == 1:
        env["EVK_THREADS"] = "1"
    else:
        env.pop("EVK_THREADS", None)
    return args, env

def magick(ops, threads):
    args = [im] + (["-limit", "thread", "1"] if threads == 1 else []) + [src] + ops.split() + [os.path.join(work, "im.png")]
    return args, env_im

def run(cmd):
    args, env = cmd
    start = time.perf_counter()
    p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = (time.perf_counter() - start) * 1e3
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    if status != 0:
        raise SystemExit(f"failed ({status}): {' '.join(args)}\n{err}")
    return elapsed, usage.ru_maxrss / 1024.0  # MiB

jobs = [
    # label, evkhost dialog and steps, ImageMagick operations, target (IM all threads / ours all threads)
    ("threshold (line art)", ("1bit", ["set ConvMethod @itemID=0"]), "-colorspace Gray -threshold 50% -type bilevel", 2),
    ("ordered 8x8", ("1bit", ["set ConvMethod @itemID=4"]), "-colorspace Gray -ordered-dither o8x8 -type bilevel", 2),
    ("Floyd-Steinberg", ("1bit", ["set ConvMethod @itemID=1"]), "-colorspace Gray -dither FloydSteinberg -monochrome", 5),
    ("grayscale 8-bit", ("gray8", []), "-colorspace Gray", 3),
]
cmds = {}
for label, (dialog, steps), ops, _ in jobs:
    for threads in ("all", 1):
        cmds[(label, "evk", threads)] = evk(dialog, steps, threads)
        cmds[(label, "im", threads)] = magick(ops, threads)
times = {k: [] for k in cmds}
peak = {k: 0.0 for k in cmds}
for r in range(rounds):
    for k, cmd in cmds.items():
        t, rss = run(cmd)
        times[k].append(t)
        peak[k] = max(peak[k], rss)
med = {k: statistics.median(v) for k, v in times.items()}
source_mib = 6000 * 4000 * 3 / 2**20
print(f"2. Whole process: read a 24-megapixel PNG, convert, write the result PNG; medians of {rounds} interleaved rounds")
print(f"{'conversion':22} {'evk all':>8} {'evk 1':>8} {'IM all':>8} {'IM 1':>8} {'IM/evk all':>10} {'target':>7} {'IM/evk 1':>9}  met  {'evk peak MiB':>12} {'x source':>8}")
for label, _, _, target in jobs:
    e, e1 = med[(label, "evk", "all")], med[(label, "evk", 1)]
    i, i1 = med[(label, "im", "all")], med[(label, "im", 1)]
    speed, speed1 = i / e, i1 / e1
    ok = speed >= target
    missed += not ok
    mem = max(peak[(label, "evk", "all")], peak[(label, "evk", 1)])
    print(f"{label:22} {e:8.0f} {e1:8.0f} {i:8.0f} {i1:8.0f} {speed:9.2f}x {'>=' + str(target) + 'x':>7} {speed1:8.2f}x  {'yes' if ok else 'MISSED':>4}  {mem:12.0f} {mem / source_mib:7.2f}x")
print(f"(source {source_mib:.0f} MiB as RGB; peak = the process's maximum resident size, libraries included)")
print()
print("all in-memory and whole-process targets met" if not missed else f"{missed} target(s) missed")
PY

# 3. One property change of each dialog beside its render alone.
echo
echo "3. Dialog property changes (all cores), medians of $ROUNDS repetitions" >&2
for b in dialogs_bench duotone_bench; do
  "$BUILD/bin/$b" --benchmark_repetitions="$ROUNDS" --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_out="$WORK/$b.json" --benchmark_out_format=json >/dev/null 2>&1
done
WORK="$WORK" python3 - <<'PY'
import json, os
work = os.environ["WORK"]
med = {}
for b in ("dialogs_bench", "duotone_bench"):
    for r in json.load(open(os.path.join(work, b + ".json")))["benchmarks"]:
        if r.get("aggregate_name") == "median":
            ms = r["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
            med[r["run_name"]] = ms
pairs = [
    ("1-bit intensity, Floyd-Steinberg", "Conv1BitPropertyChange/3", "Conv1BitRaster/3"),
    ("1-bit intensity, ordered", "Conv1BitPropertyChange/2", "Conv1BitRaster/2"),
    ("1-bit threshold", "Conv1BitThresholdChange", "Conv1BitThresholdRaster"),
    ("1-bit halftone screen angle", "Conv1BitScreenChange", "Conv1BitScreenRaster"),
    ("gray weight, default profile", "GrayscalePropertyChange/1", "GrayscaleRaster"),
    ("gray weight, hue weights", "GrayscalePropertyChange/0", "GrayscaleWeightsRaster"),
    ("duotone curve drag", "DuotoneCurveDrag", "DuotoneRender"),
]
print("3. One property change of each dialog (render, blit, view) beside its render alone, all cores")
print(f"{'change':34} {'change ms':>10} {'render ms':>10} {'ratio':>7} {'target':>7}  met")
missed = 0
for label, change, render in pairs:
    if change not in med or render not in med:
        continue
    c, r = med[change], med[render]
    ok = c <= 1.5 * r
    missed += not ok
    print(f"{label:34} {c:10.2f} {r:10.2f} {c / r:6.2f}x {'<=1.5x':>7}  {'yes' if ok else 'MISSED'}")
print("all property changes within 1.5x their render" if not missed else f"{missed} property change(s) over 1.5x")
PY
