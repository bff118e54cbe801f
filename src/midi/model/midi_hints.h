#pragma once
// Update codes and hint objects with which the MIDI model tells the views of
// its document about structural changes. The document passes them on to its
// MIDI views and the playback console (IScoreDocument::NotifyMidiViews).
#include <cstdint>

class CMidiPart;
class CMidiTrack;

namespace nv::midi_update {
inline constexpr int kTrackRemoving = 4;
inline constexpr int kTrackRemoved = 5;
inline constexpr int kTrackInserted = 6;
inline constexpr int kPartRemoving = 7;
inline constexpr int kPartRemoved = 8;
inline constexpr int kPartInserted = 9;
inline constexpr int kInstrumentInUse = 19;
}  // namespace nv::midi_update

class CHint {
 public:
  explicit CHint(int32_t code) : m_code(code) {}
  virtual ~CHint() = default;
  int32_t GetCode() const { return m_code; }

 private:
  int32_t m_code;
};

class CMidiTrackRemoveHint : public CHint {
 public:
  CMidiTrackRemoveHint(int32_t code, CMidiTrack* track, int32_t trackId)
      : CHint(code), m_pTrack(track), m_trackId(trackId) {}
  CMidiTrack* GetTrack() const { return m_pTrack; }
  int32_t GetTrackId() const { return m_trackId; }

 private:
  CMidiTrack* m_pTrack;
  int32_t m_trackId;
};

class CMidiTrackInsertHint : public CHint {
 public:
  explicit CMidiTrackInsertHint(CMidiTrack* track)
      : CHint(nv::midi_update::kTrackInserted), m_pTrack(track) {}
  CMidiTrack* GetTrack() const { return m_pTrack; }

 private:
  CMidiTrack* m_pTrack;
};

class CMidiPartRemoveHint : public CHint {
 public:
  CMidiPartRemoveHint(int32_t code, CMidiPart* part, int32_t partId)
      : CHint(code), m_pPart(part), m_partId(partId) {}
  CMidiPart* GetPart() const { return m_pPart; }
  int32_t GetPartId() const { return m_partId; }

 private:
  CMidiPart* m_pPart;
  int32_t m_partId;
};

class CMidiPartInsertHint : public CHint {
 public:
  explicit CMidiPartInsertHint(CMidiPart* part)
      : CHint(nv::midi_update::kPartInserted), m_pPart(part) {}
  CMidiPart* GetPart() const { return m_pPart; }

 private:
  CMidiPart* m_pPart;
};
