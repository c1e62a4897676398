#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite under a
# virtual display (the editor tests need one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build="${ORVEL_BUILD_DIR:-$root/build}"
cd "$build"
# A display the editor fits at 100 %, as most players have.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --parallel "$(nproc)"
