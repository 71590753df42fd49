#!/usr/bin/env bash
# Installs the dependencies, builds everything once with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test on that build
# (tools/sanitize.sh, in build-sanitize/). The ordinary build of
# tools/run.sh (build/) is not needed for it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/sanitize.sh "$(nproc)"
