#pragma once
// One slur, tie or hairpin found on a page: the middle (the flattest part
// of an arc, where its trace began, or a hairpin's box), the two traced ends
// and the bounding rectangle. Whether an arc becomes a tie or a slur is
// settled when it is written into the score: the builder ties two
// noteheads when it finds them at the ends, and otherwise (when allowed)
// draws a slur between the end points.
#include <cstdint>

#include "notation/palette_tools.h"
#include "platform/geometry.h"

class CLocPageLocalizer;
class CRunImage;
class CScoreBuilder;

namespace nv::recognition {

// The kinds are the editor's note-entry command ids.
inline constexpr int32_t kArcTie = kToolTie;
inline constexpr int32_t kArcSlur = kToolLegato;
inline constexpr int32_t kArcCrescendo = kToolCrescendoHairpin;
inline constexpr int32_t kArcDecrescendo = kToolDecrescendoHairpin;

}  // namespace nv::recognition

class CArcheInfo {
 public:
  CArcheInfo(const CRunImage* image, CLocPageLocalizer* localizer)
      : m_image(image), m_localizer(localizer) {}

  const CRunImage* m_image;
  CRect middle;
  int32_t stave = 0;
  int32_t kind = nv::recognition::kArcSlur;
  // The two legs of a hairpin (A the upper leg of a crescendo, the lower
  // one of a decrescendo) with their lengths.
  CPoint lineA[2];
  double lengthA = 0;
  CPoint lineB[2];
  double lengthB = 0;
  bool placed = false;
  CPoint leftEnd;
  CPoint rightEnd;
  CRect bounds;
  // The middle lies below the ends.
  bool bulgeDown = false;
  CLocPageLocalizer* m_localizer;

  bool IsHairpin() const;
  bool IsTieOrSlur() const { return !IsHairpin(); }
  // Same middle, kind and stave.
  bool IsSame(const CArcheInfo& other) const;
  void UpdateBoundingRect();
  // An end within a pixel of the middle's edge: no arm on that side.
  bool HasLeftArm() const;
  bool HasRightArm() const;
  // How far each arm reaches out from the middle; 0 without the arm.
  int LeftArmWidth() const { return HasLeftArm() ? middle.left - leftEnd.x : 0; }
  int RightArmWidth() const { return HasRightArm() ? rightEnd.x - (middle.right - 1) : 0; }
  // Whether this new arc is absorbed by `found` (a repeat, a half that
  // extends it, or the smaller of two crossing traces); `found` may be
  // widened or replaced on the way.
  bool MergeInto(CArcheInfo& found) const;
  // A left arm, the right end where its stave's lines end (column
  // lineRight): the first half of a slur cut by the line break.
  bool IsCutAtLineEnd(int noteheadWidth, int lineRight) const;
  // One arm only, rising too gently for the end of a curve: the other side
  // stopped where the middle did. Not so for a half cut at its line's end.
  bool IsShallowHalf(int noteheadWidth, int lineRight) const;
  // The shape tests of an arc traced outside the stave lines but the
  // one-arm test: a line, a flat arm (neither for a half cut at its line's
  // end), a bar, a frame.
  bool IsNoOuterShape(int noteheadWidth, int cutSize, int lineRight) const;
  // The mean black fill of the two arm boxes, when both arms together are
  // narrower than the middle (a blob with a thin bar, not a curve); 0
  // otherwise.
  double ArmFill() const;

  // A leg's y at x, on the line through its two points.
  int32_t LineAAt(int32_t x) const { return LineAt(lineA, x); }
  int32_t LineBAt(int32_t x) const { return LineAt(lineB, x); }
  bool CheckCrescendoBody(int noteheadWidth, int cutSize) const;
  bool CheckDecrescendoBody(int noteheadWidth, int cutSize) const;

  // Writes the record into the score on its stave; ties and slurs through
  // the builder's tie-then-slur rule. True when something was made.
  bool Export(CScoreBuilder& builder, int slot, bool slurAllowed);

 private:
  static int32_t LineAt(const CPoint line[2], int32_t x);
  bool CheckBody(int noteheadWidth, int cutSize, bool crescendo) const;
};
