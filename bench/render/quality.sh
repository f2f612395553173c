#!/usr/bin/env bash
# Sizes, speed and SSIM of glowfield-render's quality settings against a lossless render of
# the same song, at 640x480, 1080p and 2160p, kept on two cores (taskset -c 0,1).
#
#   bench/render/quality.sh BUILD_DIR SONG "preset:crf ..." [sizes]
#
# e.g. quality.sh build /tmp/demo.wav "ultrafast:20 veryfast:20 veryfast:23"
# (bench_render --write-song /tmp/demo.wav --seconds 20 writes the demo tune).
set -euo pipefail
build=$1 song=$2 settings=$3
sizes=${4:-"640x480 1920x1080 3840x2160"}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOSTED_ARENA=glowfield-quality-$$
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$song")
for size in $sizes; do
  w=${size%x*} h=${size#*x}
  taskset -c 0,1 "$build/glowfield-render" "$song" -o "$dir/lossless.mkv" -w "$w" -h "$h" \
    --preset ultrafast --crf 0 2>/dev/null
  for s in $settings; do
    preset=${s%:*} crf=${s#*:}
    start=$(date +%s.%N)
    taskset -c 0,1 "$build/glowfield-render" "$song" -o "$dir/out.mkv" -w "$w" -h "$h" \
      --preset "$preset" --crf "$crf" 2>/dev/null
    end=$(date +%s.%N)
    bytes=$(stat -c %s "$dir/out.mkv")
    ssim=$(ffmpeg -hide_banner -i "$dir/out.mkv" -i "$dir/lossless.mkv" \
      -lavfi "[0:v][1:v]ssim" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p')
    awk -v sz="$size" -v p="$preset" -v c="$crf" -v b="$bytes" -v s="$seconds" -v t0="$start" \
      -v t1="$end" -v q="$ssim" 'BEGIN { printf "%-10s %-9s crf %2d  %7.2f Mb/s  %6.1f MB/min  SSIM %s  %5.1fx real time\n",
      sz, p, c, b * 8 / s / 1e6, b / s * 60 / 1e6, q, s / (t1 - t0) }'
  done
  rm -f "$dir/lossless.mkv"
done
