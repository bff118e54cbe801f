/*
 * Sets up the velocities of a gradual dynamics span and passes changes on to playback. The
 * constructor takes the begin and end pair from the program options; collecting the covered stems
 * or setting a velocity then syncs the MIDI group, and the setters also flush the track. WriteBody
 * and ReadBody must keep the same field order.
 */
#include "notation/dynamics_chunk_data.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr int32_t kFallbackSoft = 50;
constexpr int32_t kFallbackLoud = 105;

// Missing options and a negative setting both yield the fallback; 0 is kept as a real value.
int32_t OptionOr(int32_t option, int32_t fallback) {
  const IPropertiesOwner* options = GetProgramOptions();
  const int32_t value = options ? options->GetSettingInt(option) : -1;
  return value >= 0 ? value : fallback;
}
}  // namespace

CDynamicsChunkData::CDynamicsChunkData(ChunkTag tag, ObjectId id, int32_t kind)
    : CLongChunkData(tag, id), m_kind(kind) {
  const int32_t soft = OptionOr(nv::opt::kDynamicsSpannerVelocityA, kFallbackSoft);
  const int32_t loud = OptionOr(nv::opt::kDynamicsSpannerVelocityB, kFallbackLoud);
  if (kind == kCrescendo) {
    m_beginVelocity = soft;
    m_endVelocity = loud;
  } else if (kind == kDiminuendo) {
    m_beginVelocity = loud;
    m_endVelocity = soft;
  } else {
    // The option values are dropped here, and the member defaults stay.
    m_kind = kCrescendo;
  }
}

CDynamicsChunkData::~CDynamicsChunkData() {
  m_covered.Release(*this);
}

void CDynamicsChunkData::CollectCovered() {
  m_covered.Collect(*this, false);
  SyncMidiGroup();
}

void CDynamicsChunkData::SetBeginVelocity(int32_t velocity) {
  m_beginVelocity = velocity;
  SyncMidiGroup();
  FlushMidiTrack();
}

void CDynamicsChunkData::SetEndVelocity(int32_t velocity) {
  m_endVelocity = velocity;
  SyncMidiGroup();
  FlushMidiTrack();
}

void CDynamicsChunkData::SetVelocitiesWithUndo(COperationManager& manager, int32_t begin,
                                               int32_t end) {
  manager.Begin(IDS_DYNAMICS_PROPERTIES);
  manager.Apply(new COpDynamicsBeginEndVelocity(this, begin, end));
  manager.End();
}

void CDynamicsChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  writer.WriteU8(static_cast<uint8_t>(m_voice));
  writer.WriteU32(static_cast<uint32_t>(m_kind));
  writer.WriteU32(m_basePosition);
  // Each velocity takes one byte, so only 0 to 255 survives saving.
  writer.WriteU8(static_cast<uint8_t>(m_beginVelocity));
  writer.WriteU8(static_cast<uint8_t>(m_endVelocity));
}

void CDynamicsChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  // Older bodies hold no voice byte; reading one there would shift the fields after it, so the
  // voice becomes -1.
  m_voice = reader.GetVersion() >= vaz::kDynamicsSpanVoice ? VoiceFromByte(reader.ReadU8()) : -1;
  m_kind = static_cast<int32_t>(reader.ReadU32());
  m_basePosition = reader.ReadU32();
  m_beginVelocity = reader.ReadU8();
  m_endVelocity = reader.ReadU8();
}
