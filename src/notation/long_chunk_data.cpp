#include "notation/long_chunk_data.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<ChunkTag, 13> kDataTags = {
    MakeTag("acc-"), MakeTag("al8-"), MakeTag("bea-"), MakeTag("cre-"), MakeTag("dyn-"),
    MakeTag("gli-"), MakeTag("oss-"), MakeTag("ped-"), MakeTag("slu-"), MakeTag("tie-"),
    MakeTag("tre-"), MakeTag("tri-"), MakeTag("tup-"),
};
}  // namespace

bool CLongChunkData::IsDataTag(ChunkTag tag) {
  return std::find(kDataTags.begin(), kDataTags.end(), tag) != kDataTags.end();
}
