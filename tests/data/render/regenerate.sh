#!/bin/sh
# Regenerates the golden renders (and the fixture scores beside them as VAZ
# files) after a deliberate change of the drawing: draws them with the
# render tests of the build folder given (default: build). Check the new
# images by eye before committing them.
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../../.."
NV_UPDATE_GOLDEN_RENDERS=1 QT_QPA_PLATFORM=offscreen "$build/tests/render_tests" \
  --gtest_filter='GoldenRender*'
git status --short tests/data/render
