#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone app.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" Orvel_Standalone
build="${ORVEL_BUILD_DIR:-$root/build}"
exec "$build/Orvel_artefacts/Release/Standalone/Orvel"
