#pragma once
// The single-object edits of notes, chords and rests that the Insert- and
// Delete-mode clicks call: a note or rest at a point or in an event, a
// stem or rest changed, heads added and deleted, dots, accidentals,
// articulations, fermatas and two-note tremolos. Each is one undo step;
// the rhythm edits end with the automatic beaming and spacing that the
// edit-mode word asks for.
#include <cstdint>

#include "notation/palette_tools.h"

class CDurationChunk;
class CNoteChunk;
class COperationManager;
class CRestChunk;
class CStaffLineLayout;
class CStemChunk;
class CVerticalEventChunk;

namespace nv {
class CPaletteSet;
}

// Sounds a note just written; the playback answers whether it played.
class INotePreview {
 public:
  virtual ~INotePreview() = default;
  virtual bool PlayPreviewNote(const CNoteChunk& note) = 0;
};

class CNoteRestEditor {
 public:
  // The beam tools that go with a note tool.
  static constexpr int kRightBeamTool = nv::kToolRightBeam;
  static constexpr int kMiddleBeamTool = nv::kToolMiddleBeam;
  static constexpr int kLeftBeamTool = nv::kToolLeftBeam;

  // The palette set gives the edit-mode word and the beam tools (and takes
  // the alternation of the left and right beam tools).
  CNoteRestEditor(COperationManager& manager, nv::CPaletteSet& palettes);
  void SetPreview(INotePreview* preview) { m_pPreview = preview; }

  // The articulation code (1-15) of an articulation tool; 0 for others.
  static int32_t ArticulationOfTool(int32_t tool);
  // A note tool's click lands on a pitch where a note may be written:
  // from 11 steps below to 19 steps above the bottom staff line.
  static bool IsInsertablePitch(uint32_t pitch);

  // x is a layout x of the staff line's page; pitch a pitch word. A click
  // beside every measure of the line leaves no step.
  void InsertNoteAt(const CStaffLineLayout& staffLine, int32_t x, int32_t code, uint32_t pitch,
                    int32_t dots, bool right, bool grace, bool hidden);
  void InsertRestAt(const CStaffLineLayout& staffLine, int32_t x, int32_t code, uint32_t pitch,
                    int32_t dots, bool hidden);
  // Into the event's first free voice slot; nothing when all four are taken.
  CStemChunk* AddNoteToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch, int32_t dots,
                             bool right, bool hidden);
  CRestChunk* AddRestToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch, int32_t dots,
                             bool hidden);
  // A right click flips the stem; another value, or a head already at the
  // pitch, re-applies value, dots and visibility; else a head is added.
  void ChangeStem(CStemChunk& stem, int32_t code, uint32_t pitch, int32_t dots, bool right,
                  bool hidden);
  void ChangeRest(CRestChunk& rest, int32_t code, int32_t dots, bool hidden);
  // Answers whether the new head was played.
  bool AddNoteHead(CStemChunk& stem, uint32_t pitch);
  void DeleteNoteHead(CNoteChunk& note);
  void DeleteNote(CStemChunk& stem);
  void DeleteRest(CRestChunk& rest);

  // Adds to the dots, kept within 0..6.
  void SetDots(CDurationChunk& chunk, int32_t add);
  // 0x80 sharp, 0xC0 double sharp, 0x20 flat, 0x30 double flat, 0x08
  // natural, with 0x04 for parentheses.
  void SetAccidental(CNoteChunk& note, uint8_t code);
  // Placement 1: above (the click lay above the item's middle).
  void SetFermata(CDurationChunk& chunk, int placement);
  void RemoveFermata(CDurationChunk& chunk);
  // The articulation of the tool; a selected stem gives it to every selected
  // stem of the staves of its part.
  void SetArticulation(CStemChunk& stem, int32_t tool, int placement);
  void RemoveArticulation(CStemChunk& stem, int32_t tool);
  // A two-note tremolo from the stem to the next stem of its voice in the
  // measure (or a new stroke count); nothing without a fitting partner.
  void SetTremolo(CStemChunk& stem, int32_t strokes);
  void RemoveTremolo(CStemChunk& stem);

 private:
  uint32_t ModeWord() const;
  void FollowUps(CDurationChunk& chunk, bool beaming);
  // The note or rest deleted as the named step, its event with it when it
  // was the last voice, and the measure's rhythm followed up.
  void DeleteDuration(CDurationChunk& chunk, int stepName);
  void ApplyBeamTool(CStemChunk& stem);
  // The measure at x (not clamped) made ready for a new event, and the
  // event; null when x lies beside every measure.
  CVerticalEventChunk* NewEventAt(const CStaffLineLayout& staffLine, int32_t x);

  COperationManager& m_manager;
  nv::CPaletteSet& m_palettes;
  INotePreview* m_pPreview = nullptr;
};
