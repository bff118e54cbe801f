#pragma once
// The text meta events: text, marker, cue point and the other plain texts,
// copyright, track name (which names its track), instrument name (which
// can name an instrument of the list) and lyric.
#include <cstdint>
#include <string>

#include "midi/model/midi_meta_events.h"
#include "notation/lyric.h"

class CMidiInstrument;

class CMidiMetaText : public CMidiMetaEvent {
 public:
  using CMidiMetaEvent::CMidiMetaEvent;

  virtual std::string GetString() const { return m_text; }
  virtual void SetString(const std::string& text) { m_text = text; }
  // Undoable; nothing when the text is the event's.
  virtual bool ChangeString(COperationManager& manager, const std::string& text);
  const std::string& GetOwnText() const { return m_text; }

  CMidiTrackEvent* Clone() const override;
  std::string GetText() const override { return GetString(); }
  // FF, type, length, then the text's bytes (Windows-1252 in the file).
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False for a negative length; a text whose bytes are not all there reads
  // as empty.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  // The text's bytes as the file holds them.
  std::vector<uint8_t> GetData() const override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  // Records the text first, so that the undo gives it back.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

 protected:
  // The copy's class and type; the shared values are filled in by Clone.
  virtual CMidiMetaText* NewOfClass() const { return new CMidiMetaText(GetId(), GetMetaType()); }

 private:
  std::string m_text;
};

class CMidiCopyrightText : public CMidiMetaText {
 public:
  explicit CMidiCopyrightText(int32_t id) : CMidiMetaText(id, nv::meta_type::kCopyright) {}

 protected:
  CMidiMetaText* NewOfClass() const override { return new CMidiCopyrightText(GetId()); }
};

// Names its track: the first track-name event of a track gives the track's
// name.
class CMidiTrackNameText : public CMidiMetaText {
 public:
  explicit CMidiTrackNameText(int32_t id) : CMidiMetaText(id, nv::meta_type::kTrackName) {}

  // A staff track's name, else the text.
  std::string GetString() const override;
  // The text, and the track's name unless an earlier track-name event of a
  // track without staff names it.
  void SetString(const std::string& text) override;
  // A staff track's staff takes the text as name and short name in the
  // same step, so that undo gives the staff its names back.
  bool ChangeString(COperationManager& manager, const std::string& text) override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  bool DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) override;

 protected:
  CMidiMetaText* NewOfClass() const override { return new CMidiTrackNameText(GetId()); }
};

// May name an instrument of the list: then it shows and sets that
// instrument's name, and a file gets a channel prefix for it first.
class CMidiInstrumentNameText : public CMidiMetaText {
 public:
  explicit CMidiInstrumentNameText(int32_t id)
      : CMidiMetaText(id, nv::meta_type::kInstrumentName) {}

  CMidiInstrument* GetInstrument() const { return m_pInstrument; }
  void SetInstrument(CMidiInstrument* instrument) { m_pInstrument = instrument; }
  // Undoable; at once when the manager keeps no history.
  bool ChangeInstrument(COperationManager& manager, CMidiInstrument* instrument);

  std::string GetString() const override;
  void SetString(const std::string& text) override;
  CMidiTrackEvent* Clone() const override;
  // With an instrument: FF 20 01 and its channel, a delta time of 0, then
  // the text event.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  // Unlinks the instrument first, so that the undo links it again.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

 protected:
  CMidiMetaText* NewOfClass() const override { return new CMidiInstrumentNameText(GetId()); }

 private:
  CMidiInstrument* m_pInstrument = nullptr;
};

class CMidiLyricText : public CMidiMetaText {
 public:
  explicit CMidiLyricText(int32_t id) : CMidiMetaText(id, nv::meta_type::kLyric) {}

  // A space when the text is empty or ends with one, else a hyphen.
  char GetSeparator() const;
  // The text without its last character ("_" for an empty text; a single
  // character stays).
  std::string GetSyllable() const;
  // The syllable as the score shows it: verse 0 of the linked vertical
  // event, else the syllable and separator of the text.
  TLyric BuildLyric() const;
  // A lyric of a vertical event of the score changes its verse 0 there: the
  // syllable with the separator the text ends with ("_" when empty).
  bool ChangeString(COperationManager& manager, const std::string& text) override;

 protected:
  CMidiMetaText* NewOfClass() const override { return new CMidiLyricText(GetId()); }
};

// Undoable "Insert midi event" of each kind at a tick of the measure.
CMidiMetaText* InsertMetaText(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                              int32_t tick, const std::string& text);
CMidiInstrumentNameText* InsertInstrumentName(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, CMidiInstrument* instrument);
// In a measure of the score the lyric becomes verse 0 of the vertical
// event nearest the tick (one holding a rest when the measure has none).
CMidiLyricText* InsertLyric(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                            const std::string& text);
