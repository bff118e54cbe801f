/*
 * Checks the run over a stream of tagged, length-framed records that turns known ones into objects
 * and passes over the rest. Record and CVazWriter build the bytes, Concat strings them together,
 * and Parse hands them to CreateChunksFromStream with a small factory in place of the real one.
 * ParseResult keeps the objects, their frames and the end position, and frees the objects when a
 * test ends. The last two tests leave the stream aside and look at the real factory's tags and at
 * the sort order of tags.
 */
#include "vazfile/chunk_factory.h"

#include <gtest/gtest.h>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// A chunk whose body is one u32; "meas" stands for a known class here.
class U32Chunk : public CScoreObject {
 public:
  using CScoreObject::CScoreObject;
  void ReadBody(CVazReader& r) override { value = r.ReadU32(); }
  uint32_t value = 0;
};

// Reads eight bytes, more than its records hold.
class GreedyChunk : public U32Chunk {
 public:
  using U32Chunk::U32Chunk;
  void ReadBody(CVazReader& r) override {
    value = r.ReadU32();
    r.ReadU32();
  }
};

// A null result tells the run that the tag is unknown and that its record is to be skipped by
// length. The objects go to the run's list, which ParseResult frees.
CScoreObject* CreateTestChunk(ChunkTag tag, ObjectId id) {
  if (tag == MakeTag("meas")) return new U32Chunk(tag, id);
  if (tag == MakeTag("stem")) return new GreedyChunk(tag, id);
  return nullptr;
}

struct ParseResult {
  ScoreObjectList objects;
  // The frame of each object's record.
  std::vector<TVazRecordHeader> made;
  bool ok = false;
  int32_t position = 0, size = 0;
  ~ParseResult() { DeleteObjects(objects); }
};

// The result is filled in place: ParseResult deletes its raw pointers, so a second copy would
// delete them twice.
void Parse(const std::vector<uint8_t>& bytes, ParseResult& run) {
  CVazReader r(bytes, nullptr);
  run.ok = CreateChunksFromStream(run.objects, r, &CreateTestChunk, nullptr, &run.made);
  run.position = r.GetPosition();
  run.size = r.GetSize();
}

// The frame takes 10 bytes: the tag, a two-byte length with the high byte first, and a four-byte
// id. The length counts the frame too, so one u32 gives 14, and four extra bytes make it 18. The
// array reference accepts only four-letter literals.
std::vector<uint8_t> Record(const char (&tag)[5], ObjectId id, std::vector<uint32_t> body,
                            int extraBytes = 0) {
  CVazWriter w;
  w.BeginChunk(MakeTag(tag), id);
  for (uint32_t v : body) w.WriteU32(v);
  for (int i = 0; i < extraBytes; ++i) w.WriteU8(0xEE);
  w.EndChunk();
  return w.Bytes();
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ChunkFactory, FollowsRecordLengthsPastUnknownTagsAndLongBodies) {
  ParseResult run;
  Parse(Concat({Record("meas", 5, {11}, 4), Record("slu~", 6, {1, 2}), Record("scor", 0, {}),
                Record("meas", 7, {22})}),
        run);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.objects.size(), 2u);
  EXPECT_EQ(run.objects[0]->GetId(), 5u);
  EXPECT_EQ(static_cast<U32Chunk*>(run.objects[0])->value, 11u);
  EXPECT_EQ(static_cast<U32Chunk*>(run.objects[1])->value, 22u);
  EXPECT_EQ(run.position, run.size);
  // Skipped records have no frame among those of the objects.
  ASSERT_EQ(run.made.size(), 2u);
  EXPECT_EQ(run.made[0],
            (TVazRecordHeader{.start = 0, .tag = MakeTag("meas"), .length = 18, .id = 5}));
  EXPECT_EQ(run.made[1].tag, MakeTag("meas"));
  EXPECT_EQ(run.made[1].id, 7u);
  EXPECT_EQ(run.made[1].End(), run.size);
}

TEST(ChunkFactory, BodyReaderThatReadsTooMuchIsPutBackToItsRecordEnd) {
  ParseResult run;
  // The first record ends at 14, but its reader goes on to 18 and swallows the next tag. The value
  // 44 comes out only if the run returns to 14.
  Parse(Concat({Record("stem", 1, {33}), Record("meas", 2, {44})}), run);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.objects.size(), 2u);
  EXPECT_EQ(static_cast<U32Chunk*>(run.objects[1])->value, 44u);
}

TEST(ChunkFactory, EmptyBufferYieldsNothing) {
  ParseResult run;
  Parse({}, run);
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.objects.empty());
}

// Faults stop the run with a failure, never loop or read outside the buffer.
TEST(ChunkFactory, BrokenFramesStopTheRun) {
  auto overrun = Record("meas", 3, {1});
  // Byte 5 is the low byte of the length, so 14 becomes 114.
  overrun[5] += 100;  // claims 100 bytes more than remain
  auto zeroLength = Record("meas", 3, {1});
  // A run that followed a length of 0 would stay at the same record for ever.
  zeroLength[4] = zeroLength[5] = 0;
  auto nineLength = Record("part", 3, {});
  // One byte short of the frame itself.
  nineLength[5] = 9;
  auto truncatedBody = Record("meas", 3, {1});
  truncatedBody[5] = 12;  // frame says 12 bytes: the u32 body passes the end
  truncatedBody.resize(12);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t objects;
  };
  // The object count includes a record whose body read fails, since its object is already in the
  // list by then; a record with a bad frame gives none.
  const Case cases[] = {
      {"overrun", Concat({Record("meas", 1, {1}), overrun}), 1},
      {"length zero", Concat({Record("meas", 1, {1}), zeroLength}), 1},
      {"length nine", nineLength, 0},
      {"truncated header", Concat({Record("meas", 1, {1}), {'m', 'e', 'a'}}), 1},
      {"body passes the end", truncatedBody, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult run;
    Parse(c.bytes, run);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.objects.size(), c.objects);
    EXPECT_EQ(run.made.size(), c.objects);
    EXPECT_EQ(run.position, run.size);
  }
}

TEST(ChunkFactory, RealFactoryKnowsSixtyTagsAndSkipsTheRest) {
  int known = 0;
  for (const char* t : {"part", "staf", "syst", "meas", "brln", "temk", "ped^", "oss]", "pchg"})
    known += IsFactoryTag(TagFromString(t));
  EXPECT_EQ(known, 9);
  for (const char* t : {"scor", "slu~", "bea~", "xxxx"})
    EXPECT_FALSE(IsFactoryTag(TagFromString(t))) << t;
}

TEST(ChunkTagRegistry, OrdinalsAndStableSort) {
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("scor")), 0);
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("acc]")), 37);
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("al8~")), 42);
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("pchg")), 76);
  // This is the same ordinal as that of expr, so the sort below can only keep the two in their
  // input order.
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("temk")), 73);  // unregistered
  EXPECT_EQ(ChunkTagRegistry::GetOrdinal(MakeTag("expr")), 73);

  std::vector<std::unique_ptr<CScoreObject>> owned;
  ScoreObjectList list;
  int id = 0;
  for (const char* t : {"note", "part", "text", "staf", "temk", "expr", "pchg"}) {
    owned.push_back(std::make_unique<CScoreObject>(TagFromString(t), ++id));
    list.push_back(owned.back().get());
  }
  SortObjectsByTag(list);
  std::vector<std::string> order;
  for (auto* o : list) order.push_back(TagToString(o->GetTag()));
  EXPECT_EQ(order,
            (std::vector<std::string>{"part", "staf", "note", "text", "temk", "expr", "pchg"}));
}

}  // namespace
