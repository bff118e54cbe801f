#pragma once
// The crops the grace-note and jump-sign searches cut on drawn pages of a
// score, each with its features and the class the drawing's truth gives
// it, and how a table sorts such crops. Needs a QGuiApplication.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "linear_fit.h"

namespace nv::recogtrain {

// The grace-note classes: 0 none, 1 a grace note (one kind is drawn; class
// 2, the other kind, gets no samples). The jump-sign classes: 0 coda,
// 1 segno, 2 nothing.
constexpr int kGraceNone = 0, kGraceNote = 1;
constexpr int kJumpCoda = 0, kJumpSegno = 1, kJumpNone = 2;
constexpr char kGraceLabels[3] = {'0', '1', '2'};
constexpr char kGraceNoClass = ' ';
constexpr char kJumpLabels[3] = {'C', 'S', '0'};
constexpr char kJumpNoClass = '0';

struct TSymbolCrops {
  std::vector<TSample> grace, jump;
};

// Every page of the score drawn at 300 dpi at each wear level (0 clean,
// drawn once; 1 to 3 worn with each seed); false when the score cannot be
// read or drawn.
bool HarvestScore(const std::string& file, std::span<const int> levels,
                  std::span<const uint32_t> seeds, TSymbolCrops& crops);

// Per class: the crops, those the table puts in their class, and the crops
// it puts in the class.
struct TClassTally {
  std::array<int, 3> crops{}, right{}, given{};
};

TClassTally TallyClasses(const nv::recognition::TLinearSymbolTable& table,
                         const std::vector<TSample>& samples, const char (&labels)[3],
                         char noClass);

}  // namespace nv::recogtrain
