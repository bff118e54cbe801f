#pragma once
// Atoms that change score objects. An atom addresses its target by a path of
// object ids, one per level of the score's containers:
//   [0] part, [1] bar (one bar across all staves), [2] staff,
//   [3] measure (one staff's portion of one bar), [4] object in the measure,
//   [5] object inside that one, [6] object inside that one;
// 0 where a level is not used. Atoms captured from live objects start out
// resolved and act on exactly those objects; otherwise Execute looks the path
// up again (Resolve).
#include <array>

#include "history/operation.h"
#include "model/score_types.h"

class CChunk;
class CDurationChunk;
class CScore;
class CScoreObject;
class CMeasure;
class CMeasureChunk;
class CPart;
class CStaff;
class CSystem;

class CScoreAtomOperation : public CAtomOperation {
 public:
  static constexpr int kPathLevels = 7;
  // A barline belongs to two bars: its atoms keep its part at level 0 and
  // its id here, and look it up among the part's barlines at every run.
  static constexpr int kBarlineLevel = 4;
  using IdPath = std::array<ObjectId, kPathLevels>;
  using TargetPath = std::array<CScoreObject*, kPathLevels>;

  // Sets the score to the document's score (null without a document).
  void Bind(IScoreDocument* document) override;
  // Equal non-zero merge keys, a score atom on the other side, equal paths.
  bool SameTarget(const COperation& other) const override;
  void ReleaseTargets() override { m_resolved = false; }

  CScore* GetScore() const { return m_pScore; }
  // Lets an edit transaction point the atom at another score.
  void SetScore(CScore* score) { m_pScore = score; }
  const IdPath& GetTargetIds() const { return m_targetIds; }
  bool IsResolved() const { return m_resolved; }
  // How many levels below the measure the lookup descends (0 to 3).
  int GetDepth() const { return m_depth; }
  // Whether the change reaches past the bar of the path (or the path names
  // none): the signs in effect for later bars, the bars and staves
  // themselves, spanners, settings. Such a change settles the whole score.
  virtual bool ReachesPastItsBar() const { return m_targetIds[0] == 0 || m_targetIds[1] == 0; }

  // Path setters. Each writes ids and pointers into the arrays the caller
  // names (the atom's own or a second path); writing level 0 of the atom's own
  // path marks the atom resolved.
  // The object's id and pointer at `level` of the atom's own path; a null
  // object clears the level.
  void SetTargetLevel(int level, CScoreObject* object);
  // Level 0.
  void SetPathFromPart(CPart* part, IdPath& ids, TargetPath& targets);
  // Level 2, and the staff's part at level 0.
  void SetPathFromStaff(CStaff* staff, IdPath& ids, TargetPath& targets);
  // Level 1, and with withPart the bar's part at level 0.
  void SetPathFromBar(CSystem* bar, IdPath& ids, TargetPath& targets, bool withPart);
  // Level 0 and the barline's id at kBarlineLevel of the own path.
  void SetBarlinePath(CPart* part, ObjectId barlineId);
  // Level 3, its staff at level 2, that staff's part at level 0 and the
  // measure's bar at level 1.
  void SetPathFromMeasure(CMeasure* measure, IdPath& ids, TargetPath& targets);
  // Level 4 and its measure's path (levels 0 to 3).
  void SetPathFromMeasureChunk(CMeasureChunk* chunk, IdPath& ids, TargetPath& targets);
  // Level 5, its vertical event at level 4 and the event's measure's path.
  void SetPathFromDurationChunk(CDurationChunk* chunk, IdPath& ids, TargetPath& targets);
  // The same for another object the event holds (its arpeggio), by its
  // event and id.
  void SetPathFromEventChild(CMeasureChunk* event, CScoreObject* child, IdPath& ids,
                             TargetPath& targets);

  // Looks the path up in `score`, filling `targets`; false when a level that
  // the path uses cannot be found.
  bool Resolve(CScore* score, const IdPath& ids, TargetPath& targets) const {
    return Resolve(score, ids, targets, m_depth);
  }
  // The same, descending as deep below the measure as the given depth (a
  // second path may reach less deep than the atom's own).
  bool Resolve(CScore* score, const IdPath& ids, TargetPath& targets, int depth) const;

 protected:
  // The containers that the path lookup descends through.
  enum class PathLink {
    kStaffInPart,
    kBarInPart,
    kMeasureInBar,
    kMeasureInStaff,
    kChunkInMeasure,
    kChildInChunk,
  };

  CScoreAtomOperation() = default;

  void SetDepth(int depth) { m_depth = depth; }
  // The score, id path and depth of an atom rebuilt from another's path
  // (the inverse of an insert or delete).
  void SetTargetPath(CScore* score, const IdPath& ids, int depth) {
    m_pScore = score;
    m_targetIds = ids;
    m_depth = depth;
  }
  // The targets found at the levels of the own path (null until resolved).
  CPart* TargetPart() const;
  CSystem* TargetBar() const;
  CStaff* TargetStaff() const;
  CMeasure* TargetMeasure() const;
  // The chunk found at a level below the measure (4 to 6).
  CChunk* TargetChunk(int level) const;
  // The start of every concrete Execute: resolves the own path when it is not
  // resolved yet; false when that fails (and Execute must then fail).
  bool EnsureResolved();

  // The find-by-id services of the score's containers, one call per level.
  virtual CPart* FindPart(CScore* score, ObjectId id) const;
  virtual CScoreObject* FindInContainer(PathLink link, CScoreObject* container, ObjectId id) const;

  IdPath m_targetIds{};
  TargetPath m_targets{};

 private:
  bool IsOwnPath(const IdPath& ids) const { return &ids == &m_targetIds; }

  bool m_resolved = false;
  CScore* m_pScore = nullptr;
  int m_depth = 0;
};
