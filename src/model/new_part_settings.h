#pragma once
// What a new part is set up from: the values of the new-document settings
// that the part's set-up reads. The application fills it from its dialog
// and its system templates.
#include <array>
#include <cstdint>
#include <string>

#include "model/page_format_list.h"

struct TNewPartSettings {
  static constexpr size_t kMaxStaves = 64;
  // Score kinds the set-up treats apart.
  static constexpr int32_t kPianoKind = 1;
  static constexpr int32_t kFromSystemTemplateKind = 14;

  bool param0 = true;
  bool param1 = true;
  std::string partName;
  int32_t staffCount = 1;
  int32_t lineCount = 1;
  int32_t barsPerLine = 1;
  // Layout values: w and h give the measures' distances (w 360 and h 48 the
  // measures' defaults), v with w the bars' system spacing.
  int32_t w = 360;
  int32_t v = 360;
  int32_t h = 48;
  int32_t scoreKind = 0;
  bool clefsAndKeys = true;
  std::array<int32_t, kMaxStaves> clefs{};
  // Positive: sharps, negative: flats.
  std::array<int32_t, kMaxStaves> keys{};
  std::array<uint8_t, kMaxStaves> templates{};
  std::array<uint16_t, kMaxStaves> bracketing{};
  TPageFormatList pageFormats;
};

// What a new score is built from.
struct TNewScoreSetup {
  // A score template file to start from; empty: the score gets one part set
  // up from `part` (a system template).
  std::string templateFile;
  std::string title;
  std::string composer;
  int32_t tempoNoteValue = 4;
  int32_t tempoDotted = 0;
  int32_t tempoPerMinute = 120;
  TNewPartSettings part;
  // A template file's parts take these page formats.
  TPageFormatList pageFormats;
  bool keepLayout = false;
};
