#pragma once
// Undoable changes of parts: inserting and deleting a part (as the skeleton
// of one staff, one bar, its measure and its two barlines), and a part's
// name, page formats and parameters.
#include <array>
#include <string>

#include "history/value_atom.h"
#include "model/page_format_list.h"

class CPart;

// What a part insertion or deletion records: the part's index in the score,
// the ids of the part and of its skeleton, and the kind of its staff.
struct TPartSkeleton {
  int index = 0;
  ObjectId part = 0;
  ObjectId staff = 0;
  ObjectId bar = 0;
  ObjectId measure = 0;
  ObjectId startBarline = 0;
  ObjectId endBarline = 0;
  // The kind of the remaining staff (a re-created staff is normal).
  int32_t staffKind = 0;
  bool operator==(const TPartSkeleton&) const = default;
};

// The common shape of part insertion and deletion: no path, the skeleton
// recorded, acting on the score the atom was built for.
class CPartSkeletonAtom : public CScoreAtomOperation {
 public:
  // Keeps the score the atom was built for.
  void Bind(IScoreDocument* document) override { (void)document; }
  const TPartSkeleton& GetSkeleton() const { return m_skeleton; }

 protected:
  CPartSkeletonAtom(CScore* score, const TPartSkeleton& skeleton) : m_skeleton(skeleton) {
    SetScore(score);
  }

  TPartSkeleton m_skeleton;
};

// Inserts a part of one staff and one bar under the recorded ids at the
// recorded index; its inverse is COpPartDel.
class COpPartIns : public CPartSkeletonAtom {
 public:
  COpPartIns(CScore* score, const TPartSkeleton& skeleton) : CPartSkeletonAtom(score, skeleton) {}
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

// Removes and deletes the part at the recorded index (reduced to its
// skeleton by the edits recorded before); its inverse is COpPartIns.
class COpPartDel : public CPartSkeletonAtom {
 public:
  COpPartDel(CScore* score, const TPartSkeleton& skeleton) : CPartSkeletonAtom(score, skeleton) {}
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

class COpPartName : public TValueAtom<COpPartName, std::string> {
 public:
  COpPartName(CPart* part, std::string name);
  COpPartName(const COpPartName& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const std::string& name);
};

class COpPartPageTemplates : public TValueAtom<COpPartPageTemplates, TPageFormatList> {
 public:
  COpPartPageTemplates(CPart* part, const TPageFormatList& formats);
  COpPartPageTemplates(const COpPartPageTemplates& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const TPageFormatList& formats);
};

// Part parameters 0 and 1 are flags, 2 and 3 integers; other indexes change
// nothing.
class COpPartParam : public TValueAtom<COpPartParam, int32_t> {
 public:
  COpPartParam(CPart* part, int index, int32_t value);
  COpPartParam(const COpPartParam& other, TSwapValues swap)
      : TValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  int GetIndex() const { return m_index; }

 private:
  int m_index;
};
