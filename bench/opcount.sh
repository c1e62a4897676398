#!/usr/bin/env bash
# Instructions per voice-operator-sample under callgrind: the count of a chain
# of 16 instances minus that of a chain of 8, over 8 x voices x samples.
# Usage: bench/opcount.sh [build dir]; kinds and voice counts below.
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
exe="$build/bench/orvel_opcount"
blocks=10
samples=$((blocks * 512))
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg" "$exe" "$1" "$2" "$3" "$blocks" > /dev/null 2>&1
    grep '^totals:' "$out/cg" | awk '{ print $2 }'
}
for kind in sine feedback moving cycle; do
    for voices in 16 4 1; do
        a=$(count "$kind" "$voices" 8)
        b=$(count "$kind" "$voices" 16)
        awk -v a="$a" -v b="$b" -v v="$voices" -v n="$samples" -v k="$kind" \
            'BEGIN { printf "%-9s %2d voices: %6.1f instructions per voice-operator-sample\n", k, v, (b - a) / (8 * v * n) }'
    done
done
# The benchmarks' worst-case patch, whole engine: instructions per second of
# audio at 48 kHz, rendered in blocks of 512 and in pieces of 16.
for split in 512 16; do
    n=$(count worst "$split" 16)
    awk -v n="$n" -v s="$samples" -v p="$split" \
        'BEGIN { printf "worst case in pieces of %3d: %6.0f million instructions per second of audio\n", p, n / s * 48000 / 1e6 }'
done
# Factory programs with their effects and no note, then 10 and 60 seconds after
# a one-second chord was released: instructions per second of audio.
for program in "Init Morph" "Glass Ring" "Vowel Drift"; do
    for when in "rest 0" "after 10" "after 60"; do
        set -- $when
        valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg" "$exe" "$1" "$program" "$2" "$blocks" > /dev/null 2>&1
        n=$(grep '^totals:' "$out/cg" | awk '{ print $2 }')
        label=$([ "$1" = rest ] && echo "at rest" || echo "$2 s after")
        awk -v n="$n" -v s="$samples" -v p="$program" -v l="$label" \
            'BEGIN { printf "%-12s %-11s %6.1f million instructions per second of audio\n", p, l ":", n / s * 48000 / 1e6 }'
    done
done
