#include "vazfile/chunk_factory.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

struct TagOrdinal {
  ChunkTag tag;
  int ordinal;
};

// Ordinals decide the order in which copied objects are created, linked and
// numbered: containers first, then chunks, then the spanner families (data
// object before its markers). 38 to 41 are not used.
constexpr std::array<TagOrdinal, ChunkTagRegistry::kTagCount> kOrdinals = {{
    {MakeTag("scor"), 0},  {MakeTag("part"), 1},  {MakeTag("staf"), 2},  {MakeTag("syst"), 3},
    {MakeTag("brln"), 4},  {MakeTag("meas"), 5},  {MakeTag("vert"), 6},  {MakeTag("stem"), 7},
    {MakeTag("rest"), 8},  {MakeTag("note"), 9},  {MakeTag("clef"), 10}, {MakeTag("bea~"), 11},
    {MakeTag("bea-"), 12}, {MakeTag("temp"), 13}, {MakeTag("dyns"), 14}, {MakeTag("pedl"), 15},
    {MakeTag("brth"), 16}, {MakeTag("fing"), 17}, {MakeTag("slu~"), 18}, {MakeTag("slu-"), 19},
    {MakeTag("slu["), 20}, {MakeTag("slu]"), 21}, {MakeTag("tie~"), 22}, {MakeTag("tie-"), 23},
    {MakeTag("gli~"), 24}, {MakeTag("gli-"), 25}, {MakeTag("dyn~"), 26}, {MakeTag("dyn-"), 27},
    {MakeTag("dyn["), 28}, {MakeTag("dyn]"), 29}, {MakeTag("cre~"), 30}, {MakeTag("cre-"), 31},
    {MakeTag("cre["), 32}, {MakeTag("cre]"), 33}, {MakeTag("acc~"), 34}, {MakeTag("acc-"), 35},
    {MakeTag("acc["), 36}, {MakeTag("acc]"), 37}, {MakeTag("al8~"), 42}, {MakeTag("al8-"), 43},
    {MakeTag("al8["), 44}, {MakeTag("al8]"), 45}, {MakeTag("tri~"), 46}, {MakeTag("tri-"), 47},
    {MakeTag("tri["), 48}, {MakeTag("tri]"), 49}, {MakeTag("tup~"), 50}, {MakeTag("tup-"), 51},
    {MakeTag("tup["), 52}, {MakeTag("tup]"), 53}, {MakeTag("ped~"), 54}, {MakeTag("ped-"), 55},
    {MakeTag("ped^"), 56}, {MakeTag("oss~"), 57}, {MakeTag("oss-"), 58}, {MakeTag("oss["), 59},
    {MakeTag("oss]"), 60}, {MakeTag("guch"), 61}, {MakeTag("tmsg"), 62}, {MakeTag("kysg"), 63},
    {MakeTag("repe"), 64}, {MakeTag("arpg"), 65}, {MakeTag("text"), 66}, {MakeTag("chpr"), 67},
    {MakeTag("kepr"), 68}, {MakeTag("ctrl"), 69}, {MakeTag("bend"), 70}, {MakeTag("meta"), 71},
    {MakeTag("sysx"), 72}, {MakeTag("expr"), 73}, {MakeTag("tre-"), 74}, {MakeTag("tre~"), 75},
    {MakeTag("pchg"), 76},
}};

// Classes constructed from the record's id alone.
template <typename T>
CScoreObject* Create(ChunkTag /*tag*/, ObjectId id) {
  return new T(id);
}

// Classes whose constructor also takes a kind or type; the body sets it.
template <typename T>
CScoreObject* CreateWithKind(ChunkTag /*tag*/, ObjectId id) {
  return new T(id, 0);
}

// A hairpin's kind comes with its body.
CScoreObject* CreateHairpin(ChunkTag /*tag*/, ObjectId id) {
  return new CHairpinChunkData(id, CDynamicsChunkData::kCrescendo);
}

// Spanner end markers keep their tag.
CScoreObject* CreateMarker(ChunkTag tag, ObjectId id) {
  return new CLongChunkEnd(id, tag);
}

// Duration chunks and note heads get their values from the body.
template <typename T>
CScoreObject* CreateDuration(ChunkTag /*tag*/, ObjectId id) {
  return new T(id, 4);
}

CScoreObject* CreateNote(ChunkTag /*tag*/, ObjectId id) {
  return new CNoteChunk(id, 0);
}

struct FactoryEntry {
  ChunkTag tag;
  // The class overrides CScoreObject::IsObsoleteAfterLoad (beside the tag, so
  // that an entry of the lookup table below stays two words).
  bool mayBeObsolete;
  ChunkCreator create;
};

// Whether the class has an IsObsoleteAfterLoad of its own (or of a base
// between it and CScoreObject): the member then names that class.
template <typename T>
constexpr bool kMayBeObsolete = !std::is_same_v<decltype(&T::IsObsoleteAfterLoad),
                                                decltype(&CScoreObject::IsObsoleteAfterLoad)>;

// The entry of a tag whose records make objects of class T; the kind and
// duration rows make them with those constructors.
template <typename T, ChunkCreator create = &Create<T>>
constexpr FactoryEntry FactoryRow(const char (&tag)[5]) {
  return {MakeTag(tag), kMayBeObsolete<T>, create};
}
template <typename T>
constexpr FactoryEntry KindRow(const char (&tag)[5]) {
  return FactoryRow<T, &CreateWithKind<T>>(tag);
}
template <typename T>
constexpr FactoryEntry DurationRow(const char (&tag)[5]) {
  return FactoryRow<T, &CreateDuration<T>>(tag);
}

// The tags the factory turns into objects. "scor" is read by the score
// itself and segment tags ("~") are never stored.
constexpr std::array<FactoryEntry, 60> kFactory = {{
    FactoryRow<CPart>("part"),
    FactoryRow<CStaff>("staf"),
    FactoryRow<CSystem>("syst"),
    FactoryRow<CMeasure>("meas"),
    FactoryRow<CBarlineChunk>("brln"),
    FactoryRow<CJumpChunk>("repe"),
    FactoryRow<CArpeggioChunk>("arpg"),
    FactoryRow<CClefChunk>("clef"),
    FactoryRow<CKeySignatureChunk>("kysg"),
    FactoryRow<CTimeSignatureChunk>("tmsg"),
    FactoryRow<CTempoMarkChunk>("temk"),
    KindRow<CTempoSymbolChunk>("temp"),
    FactoryRow<CBreathChunk>("brth"),
    KindRow<CDynaSymbolChunk>("dyns"),
    FactoryRow<CExpressionChunk>("expr"),
    KindRow<CRehearsalChunk>("fing"),
    KindRow<CPedalChunk>("pedl"),
    FactoryRow<CTextChunk>("text"),
    FactoryRow<CVerticalEventChunk>("vert"),
    DurationRow<CStemChunk>("stem"),
    FactoryRow<CNoteChunk, &CreateNote>("note"),
    DurationRow<CRestChunk>("rest"),
    KindRow<CAccelerandoChunkData>("acc-"),
    KindRow<CCrescendoChunkData>("cre-"),
    FactoryRow<CHairpinChunkData, &CreateHairpin>("dyn-"),
    FactoryRow<CSlurChunkData>("slu-"),
    FactoryRow<CTieChunkData>("tie-"),
    KindRow<CAll8ChunkData>("al8-"),
    FactoryRow<CBeamChunkData>("bea-"),
    FactoryRow<CGlissChunkData>("gli-"),
    FactoryRow<CTrillChunkData>("tri-"),
    FactoryRow<CTupletChunkData>("tup-"),
    KindRow<CLongPedalChunkData>("ped-"),
    FactoryRow<CLongPedalStepChunk>("ped^"),
    FactoryRow<COssiaChunkData>("oss-"),
    FactoryRow<CLongTremoloChunkData>("tre-"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("acc["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("acc]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("cre["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("cre]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("dyn["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("dyn]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("slu["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("slu]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("al8["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("al8]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("oss["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("oss]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("tri["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("tri]"),
    FactoryRow<CLongChunkEnd, &CreateMarker>("tup["),
    FactoryRow<CLongChunkEnd, &CreateMarker>("tup]"),
    FactoryRow<CGuitarChordChunk>("guch"),
    FactoryRow<CControlEvChunk>("ctrl"),
    FactoryRow<CPitchBendChunk>("bend"),
    FactoryRow<CChanPressureChunk>("chpr"),
    FactoryRow<CKeyPressureChunk>("kepr"),
    KindRow<CMetaEvChunk>("meta"),
    KindRow<CSysExEvChunk>("sysx"),
    FactoryRow<CProgramChangeChunk>("pchg"),
}};

// The same entries by tag: a load looks up every record's tag, and going
// down the list above cost as much as making the object.
constexpr auto kFactoryByTag = [] {
  auto entries = kFactory;
  std::sort(entries.begin(), entries.end(),
            [](const FactoryEntry& a, const FactoryEntry& b) { return a.tag < b.tag; });
  return entries;
}();
static_assert(std::all_of(kFactory.begin(), kFactory.end(),
                          [](const FactoryEntry& entry) { return entry.create != nullptr; }),
              "every factory tag makes an object");
static_assert(std::adjacent_find(kFactoryByTag.begin(), kFactoryByTag.end(),
                                 [](const FactoryEntry& a, const FactoryEntry& b) {
                                   return a.tag == b.tag;
                                 }) == kFactoryByTag.end(),
              "a tag has one creator");

// The tags of the classes that may find themselves obsolete after a load:
// a load asks for every record, and they are few.
constexpr size_t kObsoleteCapableCount =
    std::count_if(kFactory.begin(), kFactory.end(),
                  [](const FactoryEntry& entry) { return entry.mayBeObsolete; });
constexpr auto kObsoleteCapableTags = [] {
  std::array<ChunkTag, kObsoleteCapableCount> tags{};
  size_t count = 0;
  for (const FactoryEntry& entry : kFactory)
    if (entry.mayBeObsolete) tags[count++] = entry.tag;
  return tags;
}();

const FactoryEntry* FindFactoryEntry(ChunkTag tag) {
  const auto* entry =
      std::lower_bound(kFactoryByTag.begin(), kFactoryByTag.end(), tag,
                       [](const FactoryEntry& e, ChunkTag value) { return e.tag < value; });
  return entry != kFactoryByTag.end() && entry->tag == tag ? entry : nullptr;
}

}  // namespace

int ChunkTagRegistry::GetOrdinal(ChunkTag tag) {
  for (const auto& entry : kOrdinals)
    if (entry.tag == tag) return entry.ordinal;
  return kTagCount;
}

void SortObjectsByTag(ScoreObjectList& objects) {
  // Look each ordinal up once, not once per comparison: copies of large
  // parts sort many thousands of objects.
  std::vector<std::pair<int, CScoreObject*>> keyed;
  keyed.reserve(objects.size());
  for (CScoreObject* object : objects)
    keyed.emplace_back(ChunkTagRegistry::GetOrdinal(object->GetTag()), object);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) objects[i] = keyed[i].second;
}

bool IsFactoryTag(ChunkTag tag) {
  return FindFactoryEntry(tag) != nullptr;
}

std::vector<uint32_t> FindObsoleteCapable(const std::vector<TVazRecordHeader>& made) {
  std::vector<uint32_t> indices;
  for (size_t index = 0; index < made.size(); ++index)
    if (std::find(kObsoleteCapableTags.begin(), kObsoleteCapableTags.end(), made[index].tag) !=
        kObsoleteCapableTags.end())
      indices.push_back(static_cast<uint32_t>(index));
  return indices;
}

CScoreObject* CreateChunkForTag(ChunkTag tag, ObjectId id) {
  const FactoryEntry* entry = FindFactoryEntry(tag);
  return entry ? entry->create(tag, id) : nullptr;
}

bool CreateChunksFromStream(ScoreObjectList& objects, CVazReader& reader, ChunkCreator create,
                            std::vector<TVazRecordHeader>* skipped,
                            std::vector<TVazRecordHeader>* made) {
  // Records take about 40 bytes on average: room for the list at once.
  const size_t expected = static_cast<size_t>(reader.Remaining()) / 32;
  objects.reserve(objects.size() + expected);
  if (made) made->reserve(made->size() + expected);
  while (!reader.AtEnd()) {
    TVazRecordHeader header;
    if (reader.ReadRecordHeader(header) != VazFrameError::kNone) return false;
    if (CScoreObject* object = create(header.tag, header.id)) {
      objects.push_back(object);
      if (made) made->push_back(header);
      object->ReadBody(reader);
      if (reader.Failed()) return false;
    } else if (skipped) {
      skipped->push_back(header);
    }
    // The next record starts where the length says, whatever the body reader
    // consumed.
    reader.SetPosition(header.End());
  }
  return !reader.Failed();
}

void DeleteObjects(ScoreObjectList& objects) {
  for (CScoreObject* object : objects) delete object;
  objects.clear();
}

bool ReadBackObjects(const CVazWriter& writer, ScoreObjectList& objects) {
  CVazReader reader(writer, nullptr);
  if (!CreateChunksFromStream(objects, reader)) {
    DeleteObjects(objects);
    return false;
  }
  SortObjectsByTag(objects);
  return true;
}
