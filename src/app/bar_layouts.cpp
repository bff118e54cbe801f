/*
 * Keeps one bar arrangement per layout kind in memory and swaps them as the current kind changes.
 * A switch files the window's present state under the kind being left, then restores the new
 * kind's saved state or has the arranger build its default. The save must come before m_current
 * changes, or the state would land under the wrong kind.
 */
#include "app/bar_layouts.h"

namespace nv {
namespace {

// Rows: bars in MainBar order; columns: layout kinds 0-4 (no document,
// score, MIDI, image, print preview).
constexpr bool kBarVisibility[kMainBarCount][kLayoutKindCount] = {
    {true, true, true, true, false},     // navigator
    {true, true, true, true, false},     // main
    {true, true, true, false, false},    // mini console
    {true, true, true, false, false},    // VAZ
    {false, true, false, false, false},  // text and controllers
    {false, false, false, true, false},  // image
    {false, false, true, false, false},  // MIDI
    {true, true, true, true, true},      // status bar
    {false, false, false, false, true},  // print preview
};

}  // namespace

bool IsBarShownByDefault(MainBar bar, int layoutKind) {
  if (bar < 0 || bar >= kMainBarCount || layoutKind < 0 || layoutKind >= kLayoutKindCount)
    return false;
  return kBarVisibility[bar][layoutKind];
}

int LayoutKindOfDocumentKind(uint32_t documentKind) {
  // Matches whole masks, so a single MIDI bit such as 0x04 gives kLayoutNone; PaletteKindOfView
  // widens it to 0x1E first.
  switch (documentKind) {
    case 1: return kLayoutScore;
    case 0x1E: return kLayoutMidi;
    case 0x20: return kLayoutImage;
    default: return kLayoutNone;
  }
}

uint32_t PaletteKindOfView(uint32_t viewKind) {
  constexpr uint32_t kMidiViews = 0x1E;
  // For example 0x04 & 0x1E is nonzero and gives 0x1E, while 0x20 & 0x1E is 0 and stays 0x20.
  return (viewKind & kMidiViews) != 0 ? kMidiViews : viewKind;
}

void CBarLayouts::SaveLayout() {
  // With kLayoutNone current there is no slot to write, so nothing is stored.
  if (m_current < 0 || m_current >= kLayoutKindCount) return;
  m_layouts[m_current].state = m_arranger.SaveBarState();
  m_layouts[m_current].valid = true;
}

void CBarLayouts::SwitchLayout(int kind, bool force) {
  if (kind == m_current) return;
  if (!force && m_current == kLayoutPrintPreview && kind == kLayoutScore) return;
  SaveLayout();
  // An out-of-range kind leaves m_current as it was, though the current arrangement has already
  // been saved.
  if (kind < 0 || kind >= kLayoutKindCount) return;
  const int previous = m_current;
  m_current = kind;
  if (m_layouts[kind].valid && previous != kLayoutNone) {
    m_arranger.ApplyBarState(m_layouts[kind].state);
    return;
  }
  m_arranger.BuildDefaultArrangement(kind);
  // Stores the fresh default at once, so the kind counts as valid from here on.
  SaveLayout();
}

void CBarLayouts::Initialise() {
  m_current = kLayoutNone;
  SaveLayout();
  m_current = kLayoutNoDocument;
  m_arranger.BuildDefaultArrangement(kLayoutNoDocument);
  SaveLayout();
}

void CBarLayouts::OnNoDocumentLeft() {
  if (m_current == kLayoutNoDocument) return;
  SaveLayout();
  const int previous = m_current;
  m_current = kLayoutNoDocument;
  if (m_layouts[kLayoutNoDocument].valid && previous != kLayoutNone)
    m_arranger.ApplyBarState(m_layouts[kLayoutNoDocument].state);
  else
    m_arranger.BuildDefaultArrangement(kLayoutNoDocument);
  SaveLayout();
}

void CBarLayouts::ResetAll() {
  for (TLayout& layout : m_layouts) layout.valid = false;
  const int kind = m_current;
  // Without this SwitchLayout would return at once for an unchanged kind; it also keeps its
  // SaveLayout from storing the arrangement being discarded.
  m_current = kLayoutNone;
  SwitchLayout(kind, false);
}

}  // namespace nv
