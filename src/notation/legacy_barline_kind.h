#pragma once
// Barline codes of files older than version 512, which the barline passes
// of recognition use too, and the barline kinds they stand for. One table
// for both readers.
#include <cstdint>

#include "notation/barline_chunk.h"

struct TLegacyBarlineCode {
  uint8_t code;
  int32_t kind;
};

inline constexpr TLegacyBarlineCode kLegacyBarlineCodes[] = {
    {131, CBarlineChunk::kDouble},       {146, CBarlineChunk::kDouble},
    {132, CBarlineChunk::kFinal},        {133, CBarlineChunk::kFinal},
    {142, CBarlineChunk::kFinal},        {134, CBarlineChunk::kLeftRepeat},
    {136, CBarlineChunk::kLeftRepeat},   {143, CBarlineChunk::kLeftRepeat},
    {135, CBarlineChunk::kRightRepeat},  {137, CBarlineChunk::kRightRepeat},
    {144, CBarlineChunk::kRightRepeat},  {138, CBarlineChunk::kDoubleRepeat},
    {139, CBarlineChunk::kDoubleRepeat}, {140, CBarlineChunk::kDoubleRepeat},
    {145, CBarlineChunk::kDoubleRepeat},
};

// The kind of an old barline code; every code not in the table is a single
// barline.
constexpr int32_t LegacyBarlineKind(uint8_t code) {
  for (const TLegacyBarlineCode& entry : kLegacyBarlineCodes)
    if (entry.code == code) return entry.kind;
  return CBarlineChunk::kSingle;
}
