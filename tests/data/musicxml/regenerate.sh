#!/bin/sh
# Regenerates the golden MusicXML files (and the fixture scores beside them
# as VAZ files) after a deliberate change of the export: writes them with the
# MusicXML tests of the build folder given (default: build). Read the
# differences before committing them.
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../../.."
NV_UPDATE_GOLDEN_MUSICXML=1 "$build/tests/interchange_musicxml_tests" \
  --gtest_filter='Fixtures/MusicXmlGolden*'
git status --short tests/data/musicxml
