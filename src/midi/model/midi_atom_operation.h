#pragma once
// Atoms that change MIDI objects. The path of ids runs
//   [0] MIDI part, [1] MIDI bar, [2] track, [3] MIDI measure, [4] event;
// a MIDI atom keeps no resolved state: it looks its targets up at the start
// of every Execute, and uses them only within that Execute.
#include <array>
#include <cstdint>

#include "history/operation.h"
#include "model/score_types.h"

class CMidi;
class CMidiMeasure;
class CMidiObject;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiAtomOperation : public CAtomOperation {
 public:
  static constexpr int kPathLevels = 5;
  using IdPath = std::array<ObjectId, kPathLevels>;
  using TargetPath = std::array<CMidiObject*, kPathLevels>;

  // Sets the MIDI model to the document's (null without a document).
  void Bind(IScoreDocument* document) override;
  // Equal non-zero merge keys, a MIDI atom on the other side, equal paths.
  bool SameTarget(const COperation& other) const override;

  CMidi* GetMidi() const { return m_pMidi; }
  const IdPath& GetTargetIds() const { return m_targetIds; }
  // How many levels below the part are looked up (0 the part only ... 4 down
  // to the event).
  int GetDepth() const { return m_depth; }

  // Looks the path up in `midi`, filling `targets`; false without a model or
  // when a level asked for cannot be found.
  bool Resolve(CMidi* midi, const IdPath& ids, TargetPath& targets) const;

 protected:
  // The containers that the path lookup descends through.
  enum class PathLink {
    kTrackInPart,
    kBarInPart,
    kMeasureInBar,
    kMeasureInTrack,
    kEventInMeasure,
  };

  CMidiAtomOperation() = default;

  void SetDepth(int depth) { m_depth = depth; }
  // The model an atom built by Invert acts on.
  void SetMidi(CMidi* midi) { m_pMidi = midi; }
  // Path setters: the ids of the object's containers and of the object.
  void SetPathFromPart(const CMidiPart* part);
  void SetPathFromBar(const CMidiSystem* bar);
  void SetPathFromTrack(const CMidiTrack* track);
  void SetPathFromMeasure(const CMidiMeasure* measure);
  void SetPathFromEvent(const CMidiTrackEvent* event);
  // The start of every concrete Execute: the own path in the bound model.
  bool ResolveOwnPath() { return Resolve(m_pMidi, m_targetIds, m_targets); }

  // The find-by-id services of the MIDI model, one call per level.
  virtual CMidiObject* FindPart(CMidi* midi, ObjectId id) const;
  virtual CMidiObject* FindInContainer(PathLink link, CMidiObject* container, ObjectId id) const;

  CMidiPart* TargetPart() const;
  CMidiSystem* TargetBar() const;
  CMidiTrack* TargetTrack() const;
  CMidiMeasure* TargetMeasure() const;
  CMidiTrackEvent* TargetEvent() const;

  IdPath m_targetIds{};
  TargetPath m_targets{};

 private:
  CMidi* m_pMidi = nullptr;
  int m_depth = 4;
};

// The id of a MIDI object as a path entry (0 = level not used).
ObjectId PathId(const CMidiObject* object);
