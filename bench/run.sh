#!/usr/bin/env bash
# Builds the `bench` preset (Release, no sanitizers) and prints the benchmark table.
#
#   bench/run.sh [GOOGLE-BENCHMARK-FLAGS...]  the table and its target checks (about 3 minutes)
#   bench/run.sh --tool                       outer-glow on all cores and on one beside ImageMagick,
#                                             one large image and a batch of 64 frames, the PNG
#                                             decoders on a flat and a photo-like layer, then 120
#                                             frames through pipes beside cat and ffmpeg, the frei0r
#                                             filter in ffmpeg beside a copy-only one, then 5000
#                                             small files handed over three ways (7 to 8 minutes)
#   bench/run.sh --count                      the engine's cases once each under callgrind: instructions
#                                             a pixel per pass, the same on any machine (2 to 3 minutes)
#   bench/run.sh --python                     lithara_outer_glow.render beside og_bench's ToolRender at
#                                             one thread and at the cores (about 1 minute)
#
# On a machine without them it first installs, as root, the compiler, CMake, Ninja, Python 3,
# Google Benchmark, libpng, libdeflate and OpenCV (Debian's libopencv-dev, needed by the
# benchmarks only);
# --tool also installs ImageMagick (Debian's imagemagick), the tool's competitor, libspng
# (libspng-dev), whose PNG decoding is weighed against libpng's, and ffmpeg (Debian's ffmpeg),
# whose glow graph the pipelines are weighed against; --count installs valgrind.
# The raw results stay in build/bench/og_bench.json, the benchmark log in build/bench/og_bench.log.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ python3 libbenchmark-dev libpng-dev libdeflate-dev libopencv-dev)
if [[ ${1:-} == --tool ]]; then packages+=(imagemagick libspng-dev ffmpeg); fi
if [[ ${1:-} == --count ]]; then packages+=(valgrind); fi
if [[ ${1:-} == --python ]]; then packages+=(pybind11-dev python3-dev python3-numpy python3-pil); fi
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bench/run.sh: missing packages, install them as root: ${missing[*]}" >&2
    exit 1
  fi
  apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

build=build/bench
# At most four compile jobs: the machine may be shared with other builds.
jobs=${OG_BENCH_BUILD_JOBS:-4}
cmake --preset bench >/dev/null

if [[ ${1:-} == --tool ]]; then
  cmake --build --preset bench --parallel "$jobs" --target outer-glow og_bench og_frei0r og_frei0r_copy og_frei0r_render_only og_raw_floor
  # Debian's ImageMagick 6 binary by its own name, whatever else answers to `convert` on the PATH.
  convert=$(command -v convert-im6.q16 || command -v convert)
  # The frei0r filter's folder, the copy-only filter's and the render-only build's, which
  # FREI0R_PATH names in ffmpeg.
  exec python3 bench/tool_scaling.py "$build/src/tools/outer-glow/outer-glow" "$build/bench/og_bench" \
    "$convert" examples/sample.png "$(command -v ffmpeg)" "$build/src/frei0r" "$build/tests/frei0r/copy-filter" \
    "$build/bench/frei0r-render-only"
fi

if [[ ${1:-} == --count ]]; then
  cmake --build --preset bench --parallel "$jobs" --target og_pass_count
  counts=$build/callgrind
  mkdir -p "$counts"
  # CASE FRAME RADIUS [LEVEL]: the glow mask and both blur forms at the best level, and TentBlurPlane
  # held to each level that runs here, on the UHD frame.
  cases=()
  for frame in 1920x1080 3840x2160; do
    for r in 5 50; do
      cases+=("BuildGlowMask $frame $r" "TentBlurPlane $frame $r" "TentBlurPlaneThroughRing $frame $r")
    done
  done
  for level in Sse2 Scalar; do
    for r in 5 50; do cases+=("TentBlurPlane 3840x2160 $r $level"); done
  done
  # Four at a time: each is one process, and callgrind's counts do not depend on the load.
  printf '%s\n' "${cases[@]}" | xargs -P 4 -L 1 sh -c '
    out=$0/$(echo "$*" | tr " " "-")
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=og_counted_run \
      --callgrind-out-file="$out.callgrind" "$0/../bench/og_pass_count" "$@" >"$out.level" 2>"$out.log" ||
      { cat "$out.log" >&2; exit 255; }' "$counts"
  table=()
  for c in "${cases[@]}"; do
    read -r kind frame r _ <<<"$c"
    out=$counts/$(echo "$c" | tr " " "-")
    table+=("$kind" "$frame" "$r" "$(cat "$out.level")" "$out.callgrind")
  done
  exec python3 bench/count_passes.py "${table[@]}"
fi

if [[ ${1:-} == --python ]]; then
  cmake --build --preset bench --parallel "$jobs" --target og_bench lithara_outer_glow
  # Debian's interpreter, for which the module is built (see src/python/CMakeLists.txt).
  PYTHONPATH="$build/src/python" exec /usr/bin/python3 bench/python_render.py "$build/bench/og_bench" \
    "$build/src/plugin/effect/LLS_Outer_Glow/LLS_Outer_Glow.vlx"
fi

cmake --build --preset bench --parallel "$jobs" --target og_bench
# Five repetitions of at least 0.2 s each, the repetitions of all benchmarks in a random order, so
# that a burst of other work on a shared machine slows a repetition of several benchmarks rather than
# every repetition of one; the table keeps the fastest of each benchmark.
if ! "$build/bench/og_bench" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$build/og_bench.json" --benchmark_out_format=json "$@" >"$build/og_bench.log" 2>&1; then
  cat "$build/og_bench.log" >&2
  exit 1
fi
python3 bench/format_table.py "$build/og_bench.json"
