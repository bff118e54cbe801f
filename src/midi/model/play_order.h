#pragma once
// The play order of the bars of one part: the bars as they are played, with
// repeated sections and their alternate endings unfolded and the jumps
// (Da Capo, Dal Segno, Fine, Coda, To Coda) taken, each jump at most once.
// A bar can appear several times; each visit carries its pass number. The
// player, the track iterators and the file writer map between play time
// (time along this list) and MIDI time (time in the stored model) with it.
//
// The play order reads the barlines through IPlayOrderBars, which the MIDI
// bars of a part answer (CMidiPartBars): a bar with a score twin has its
// twin's barlines, one without is a plain bar, so that a part without score
// plays its bars in stored order.
#include <array>
#include <cstdint>
#include <vector>

class CMidiPart;
class CMidiSystem;

// Jump symbols, by the kind the score gives them.
namespace nv::jump_kind {
inline constexpr int kDaCapoAlCoda = 1;
inline constexpr int kDalSegnoAlCoda = 2;
inline constexpr int kDaCapoAlFine = 3;
inline constexpr int kDaCapoAlSegno = 4;
inline constexpr int kFine = 5;
inline constexpr int kSegno = 6;
inline constexpr int kDalSegnoAlFine = 7;
inline constexpr int kCoda = 8;
inline constexpr int kToCoda = 9;
inline constexpr int kRepeatLastMeasure = 10;
inline constexpr int kDaCapo = 11;
inline constexpr int kDalSegno = 12;
inline constexpr int kCount = 13;
}  // namespace nv::jump_kind

// What the play order reads of one barline.
struct TPlayBarline {
  // Barline kinds: 1 single, 2 double, 3 final, 4 left repeat, 5 right
  // repeat, 6 double repeat, 7 and 8 further left-repeat forms.
  int32_t kind = 1;
  // Nonzero marks the start of an alternate ending; bit n: it is played in
  // pass n.
  uint32_t endingMask = 0;
  int32_t repeatCount = 2;
  bool endsEnding = false;
  // Bit k: a jump symbol of kind k is attached.
  uint32_t jumps = 0;

  bool HasJump(int jumpKind) const {
    return jumpKind > 0 && jumpKind < 32 && (jumps >> jumpKind & 1) != 0;
  }
  // Kinds 4, 6, 7 and 8 open a repeated section.
  bool StartsRepeat() const { return kind == 4 || kind == 6 || kind == 7 || kind == 8; }
  // Kinds 5 and 6 close one.
  bool EndsRepeat() const { return kind == 5 || kind == 6; }
};

// The bars a play order is made of, by index.
class IPlayOrderBars {
 public:
  virtual ~IPlayOrderBars() = default;
  virtual int32_t GetBarCount() const = 0;
  // The barline at the start of the bar (start) or at its end; the end
  // barline of a bar is the start barline of the next.
  virtual TPlayBarline GetBarline(int32_t bar, bool start) const = 0;
  // The MIDI bar a visit of the bar plays; may be null.
  virtual CMidiSystem* GetMidiSystem(int32_t bar) const = 0;
};

// The bars of a MIDI part, each answering for its barlines
// (CMidiSystem::GetPlayBarline).
class CMidiPartBars : public IPlayOrderBars {
 public:
  explicit CMidiPartBars(const CMidiPart& part);
  int32_t GetBarCount() const override { return static_cast<int32_t>(m_bars.size()); }
  TPlayBarline GetBarline(int32_t bar, bool start) const override;
  CMidiSystem* GetMidiSystem(int32_t bar) const override;

 private:
  std::vector<CMidiSystem*> m_bars;
};

// One bar visit.
struct TPlayOrderEntry {
  int32_t barIndex = 0;
  CMidiSystem* bar = nullptr;
  // How many times the bar was appended before this visit.
  int32_t pass = 0;
  bool operator==(const TPlayOrderEntry&) const = default;
};

// The visits in play sequence, and the mapping between play time and the
// visits. Lengths are the MIDI lengths of the bars (0 without a bar).
class TPlayOrder {
 public:
  std::vector<TPlayOrderEntry> entries;

  int32_t GetCount() const { return static_cast<int32_t>(entries.size()); }
  bool IsEmpty() const { return entries.empty(); }
  // The first visit of the bar; -1 when none.
  int32_t IndexOfBar(const CMidiSystem* bar) const;
  // The first visit of the bar, else of the nearest bar that has one,
  // looking alternately one bar further forward and one further back (in
  // the directions asked); -1 when none.
  int32_t FindEntryNear(const CMidiSystem* bar, bool forward, bool backward) const;
  // The last visit that starts at or before the play time (the first for a
  // time before it, the last past the end); -1 for an empty list.
  int32_t EntryAtPlayTime(int32_t playTime) const;
  // The play time at which a visit starts (0 for n <= 0).
  int32_t PlayTimeOfEntry(int32_t n) const;
  int32_t TotalPlayLength() const;
  // Null out of range.
  CMidiSystem* MidiSystemOfEntry(int32_t index) const;
};

// Builds the play order of a part's bars.
class CPlayOrder {
 public:
  explicit CPlayOrder(const IPlayOrderBars& bars) : m_bars(bars) {}
  void Build(TPlayOrder& list);

 private:
  // How a bar of a repeated section plays: bit p of the mask = in pass p
  // (all bits: every pass); a repeat start met inside the section, with
  // the passes it plays in and its repeat count.
  struct TPassMask {
    uint64_t mask = ~uint64_t{0};
    uint64_t nestedMask = 0;
    int32_t nestedCount = 0;
  };

  TPlayBarline Start(int32_t bar) const { return m_bars.GetBarline(bar, true); }
  TPlayBarline End(int32_t bar) const { return m_bars.GetBarline(bar, false); }
  void Append(int32_t bar);
  void Scan();
  int32_t FindBarWithJump(int jumpKind, bool onStart) const;
  bool StartsInsideRepeat() const;
  // Whether To Coda may be taken: Da Capo al Coda and Dal Segno al Coda are
  // each absent or taken.
  bool CodaJumpsSettled() const;
  void UnfoldRange(int32_t start, int32_t end);
  // Answers the index at which the caller goes on (above `end` ends it).
  int64_t UnfoldRepeat(int32_t start, int32_t end);
  static uint64_t ExpandPassMask(const TPassMask& entry, uint64_t nestedBits, int passes);
  int32_t DoDaCapoAlCoda();
  int32_t DoDalSegnoAlCoda();
  void DoDaCapoAlSegno();
  void DoDaCapoAlFine();
  void DoDalSegnoAlFine();
  void DoDalSegno();
  void DoToCoda();
  // Sets the jump's done flag; false when it was set already.
  bool Take(int jumpKind);

  const IPlayOrderBars& m_bars;
  TPlayOrder* m_pList = nullptr;
  std::vector<int32_t> m_passes;
  std::array<bool, nv::jump_kind::kCount> m_present{};
  std::array<bool, nv::jump_kind::kCount> m_done{};
  bool m_stopAtFine = false;
  bool m_stopAtDaCapo = false;
  bool m_stopAtCoda = false;
  bool m_hasRepeats = false;
};
