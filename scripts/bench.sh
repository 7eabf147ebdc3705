#!/usr/bin/env bash
# Builds and runs every benchmark program in one go, then prints the ratios the goals are stated
# in, all from this one run. Arguments go to every program (e.g. --benchmark_min_time=0.5).
#   BENCH_CPUS=1-2 scripts/bench.sh   pins every program to those cores (taskset), for a machine
#                                     that others share
#                                     (and Mesa's software renderer to as many threads)
#   BENCH_JOBS=4                      parallel build jobs (default 4)
# The frame benchmarks (bench_md3_models, bench_overlay), bench_info and bench_shader_scripts run
# five times each and their medians are taken: a frame's time on the software renderer varies more
# than a parse's, a pass over a whole generated game with what else the machine does, and a game's
# first shader lookup takes fresh pages for the text it keeps, whose cost moves with the load.
# The viewer's start and a still window are measured on an X display: the current one, else a
# private Xvfb (scripts/with-xvfb.sh) that every program of the run shares.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${SORVA_BENCH_IN_X:-}" ]; then
  bash scripts/deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${BENCH_JOBS:-4}"
  SORVA_BENCH_IN_X=1 exec bash scripts/with-xvfb.sh bash "$0" "$@"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then
  pin=(taskset -c "$BENCH_CPUS")
  if [ -z "${LP_NUM_THREADS:-}" ]; then
    LP_NUM_THREADS=$(taskset -c "$BENCH_CPUS" nproc)
    export LP_NUM_THREADS
  fi
fi
echo "== $(nproc) cores${BENCH_CPUS:+, benchmarks pinned to cores $BENCH_CPUS, LP_NUM_THREADS=$LP_NUM_THREADS}"
cd build/release/samples
for b in ../bench/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  repeat=()
  case "$name" in
    bench_md3_models|bench_overlay|bench_info|bench_shader_scripts)
      repeat=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true) ;;
  esac
  "${pin[@]}" "$b" "${repeat[@]}" --benchmark_out="$out/$name.csv" --benchmark_out_format=csv "$@"
done

# name -> real time in ns, from every program's CSV (after its header line).
cat "$out"/*.csv | awk -F, '
  /^name,/ {
    table = 1; decodes_at = 0
    for (i = 1; i <= NF; i++) { column[$i] = i; h = $i; gsub(/"/, "", h); if (h == "decodes") decodes_at = i }
    next
  }
  table && NF > 4 {
    name = $1; gsub(/"/, "", name)
    if (decodes_at && $decodes_at != "") decodes[name] = $decodes_at
    # Repeated runs give aggregates: the median stands for the benchmark, the rest is left out.
    if (name ~ /_(mean|stddev|cv)$/) next
    sub(/_median$/, "", name)
    unit = $5; t = $3
    if (unit == "us") t *= 1e3; else if (unit == "ms") t *= 1e6; else if (unit == "s") t *= 1e9
    time[name] = t
    if ("\"ratio\"" in column && $column["\"ratio\""] != "") counter[name] = $column["\"ratio\""]
  }
  function ratio(label, a, b) {
    if ((a in time) && (b in time) && time[b] > 0) printf "  %-58s %7.2fx\n", label, time[a] / time[b]
  }
  END {
    print "== ratios (real time, this run)"
    m = "/iterations:1/manual_time"
    ratio("render_frame, real-sized player / the same triangles from arrays", "BM_RenderFramePlayer/0" m, "BM_VertexArrayPlayer" m)
    ratio("render_frame playing (halfway) / paused", "BM_RenderFramePlayer/1" m, "BM_RenderFramePlayer/0" m)
    ratio("render_frame, player, shaders of three stages / one stage", "BM_RenderFrameShaded/3", "BM_RenderFrameShaded/1")
    ratio("overlay frame / minimal batch frame", "BM_OverlayDraw", "BM_OverlayMinimalBatch")
    if (("BM_OverlayDraw" in time) && ("BM_OverlayMinimalBatch" in time) && ("BM_EmptyFrame" in time)) {
      own = time["BM_OverlayDraw"] - time["BM_EmptyFrame"]; min = time["BM_OverlayMinimalBatch"] - time["BM_EmptyFrame"]
      if (min > 0) printf "  %-58s %7.2fx\n", "overlay cost / minimal batch cost (empty frame taken off)", own / min
    }
    a = "BM_FrameLogLines/1/manual_time"; b = "BM_FrameLogLines/0/manual_time"
    ratio("20 log lines in a frame, flushed at each line / buffered", a, b)
    if ((a in time) && ("BM_OverlayDraw" in time) && time["BM_OverlayDraw"] > 0) {
      printf "  %-58s %7.2f us\n", "  one log line, flushed", time[a] / 20 / 1e3
      printf "  %-58s %7.2f %%\n", "  20 flushed lines / the overlay frame", 100 * time[a] / time["BM_OverlayDraw"]
    }
    n = split("sample_md2 sample_mdl small_md2 small_mdl large_md2 large_mdl huge_md2", alias, " ")
    for (i = 1; i <= n; i++) {
      ratio("MD2/MDL parse + decode / memcpy pass, " alias[i], "parse/" alias[i], "memcpy_pass/" alias[i])
      ratio("  Assimp (one frame) / our parse (every frame), " alias[i], "assimp/" alias[i], "parse/" alias[i])
    }
    ratio("  the same, memcpy pass writing fresh memory, huge_md2", "parse/huge_md2", "memcpy_pass_fresh/huge_md2")
    split("sample player,4.5 MB,real player,10 KB", md3, ",")
    for (i = 0; i < 4; i++) {
      ratio("MD3 parse / memcpy pass, " md3[i + 1], "BM_Md3Parse/" i, "BM_MemoryBound/" i)
      ratio("  Assimp per file / our parse, " md3[i + 1], "BM_AssimpReadFile/" i, "BM_Md3Parse/" i)
    }
    n = split("pcx tga_type2 tga_type10 bmp24 bmp32 jpg", image, " ")
    for (i = 1; i <= n; i++)
      for (s = 256; s <= 1024; s *= 4)
        ratio("image decode / baseline, " image[i] " " s, "decode/" image[i] "/" s, "baseline/" image[i] "/" s)
    ratio("  jpg decode / libjpeg alone, 256", "decode/jpg/256", "libjpeg_direct/256")
    ratio("  jpg decode / libjpeg alone, 1024", "decode/jpg/1024", "libjpeg_direct/1024")
    scan = "BM_ShaderScriptsScan/manual_time"; parse = "BM_ShaderScriptsParse/manual_time"
    ratio("shader scripts, 2,000 shaders: scan + one find / read", scan, "BM_ShaderScriptsRead")
    ratio("  first lookup (file layer read + scan + find) / read", "BM_ShaderScriptsFirstLookup", "BM_ShaderScriptsRead")
    ratio("  first lookup / read through the file layer", "BM_ShaderScriptsFirstLookup", "BM_ShaderScriptsReadFileLayer")
    ratio("  shader_lookup in a game not read yet / read", "BM_ShaderLookupFirstInGame", "BM_ShaderScriptsRead")
    ratio("  read, scan and parse every shader / read", "BM_ShaderScriptsReadAndParseAll", "BM_ShaderScriptsRead")
    ratio("  scan and parse every shader in memory / read", parse, "BM_ShaderScriptsRead")
    ratio("  scan and parse every shader in memory / .pk3 read", parse, "BM_ShaderScriptsReadPk3")
    ratio("player from archives (mounted) / unpacked, to the first frame", "BM_OpenPlayerToFirstFrame/2", "BM_OpenPlayerToFirstFrame/0")
    ratio("player from archives (first open) / unpacked, to the first frame", "BM_OpenPlayerToFirstFrame/1", "BM_OpenPlayerToFirstFrame/0")
    ratio("player, 100,000-line lower_default.skin / one line, real-sized player", "BM_PlayerSkinLines/100000/1", "BM_PlayerSkinLines/1/1")
    ratio("  the same, the sample player", "BM_PlayerSkinLines/100000/0", "BM_PlayerSkinLines/1/0")
    big = "BM_PlayerOneBigImage/3/iterations:2"
    ratio("player, three parts naming one 8192 x 8191 image / legs only", big, "BM_PlayerOneBigImage/1/iterations:2")
    if (big in decodes) printf "  %-58s %7d\n", "  reads of that image an open, three parts naming it", decodes[big]
    if ("BM_ChooserList10000" in time) printf "  %-58s %7.2f ms\n", "chooser list of 10,000 members", time["BM_ChooserList10000"] / 1e6
    a = "BM_ChooserListAndFilter/100000"; b = "BM_ChooserListAndFilter/1000"
    if ((a in time) && (b in time) && time[b] > 0)
      printf "  %-58s %7.2fx\n", "chooser list and filter per member, 100,000 / 1,000 members", (time[a] / 100000) / (time[b] / 1000)
    ratio("sorva-thumb in a .pk3 of 100,000 more members / of 1,000", "BM_ThumbInCrowdedArchive/100000/min_time:1.000/real_time", "BM_ThumbInCrowdedArchive/1000/min_time:1.000/real_time")
    i = "BM_InfoOverParse/0/min_time:3.000/manual_time"
    if (i in counter) printf "  %-58s %7.2fx\n", "sorva --info over a 320 MB game / reading and parsing it", counter[i]
    i = "BM_InfoOverParse/1/min_time:3.000/manual_time"
    if (i in counter) printf "  %-58s %7.2fx\n", "  the same with --json", counter[i]
    ratio("sorva-thumb of the real-sized player at 256 / bare EGL program", "BM_ThumbRealPlayer" m, "BM_BareEglRealPlayerSize" m)
    ratio("a process a picture, one core: sorva-thumb rate / bare EGL rate", "BM_BareEglOneProcessEach" m, "BM_ThumbSamplesOneProcessEach" m)
    b = "BM_ThumbInProcessPerPicture" m
    if ((b in time) && time[b] > 0) printf "  %-58s %7.1f /s\n", "sorva-thumb in one process after the first, one core", 1e9 / time[b]
    ratio("sheet of the sample folder / its pictures one after another", "BM_SheetOfSamples" m, "BM_PicturesOfSheetSamples" m)
    ratio("viewer, exec to its first frame with the model / bare Qt 6", "BM_ViewerFirstFrame" m, "BM_BareQtFirstFrame" m)
    s = "BM_StillWindowCpuOver10s" m
    if (s in time) printf "  %-58s %7.2f %%\n", "still window, processor use over 10 s (of one core)", time[s] / 1e9 / 10 * 100
  }'
