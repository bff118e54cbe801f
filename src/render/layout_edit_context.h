#pragma once
// What the laid-out pages ask of the editor that shows them: where its
// current page, line and staff line are, its mode word and what it wants
// drawn. The score view's edit context implements it.
#include <cstdint>

#include "notation/edit_mode_bits.h"

class CScorePageLayout;
class CStaffLineLayout;
class CSystemLineLayout;

class ILayoutEditContext {
 public:
  // Bits of the mode word (the palettes' edit-mode word).
  static constexpr uint32_t kNudgeMode = nv::edit_mode::kNudge;
  static constexpr uint32_t kTextExtentsMode = nv::edit_mode::kHiddenSymbols;
  static constexpr uint32_t kPropertiesMode = nv::edit_mode::kProperties;

  virtual ~ILayoutEditContext() = default;
  virtual const CScorePageLayout* GetCurrentPage() const = 0;
  virtual const CSystemLineLayout* GetCurrentLine() const = 0;
  virtual const CStaffLineLayout* GetCurrentStaffLine() const = 0;
  virtual uint32_t GetModeWord() const = 0;
  virtual bool HasLineMark(int mark) const = 0;
  virtual bool IsRenderingPicture() const = 0;
  virtual bool IsFullPagePreview() const = 0;
  virtual bool IsActiveStaffLine(const CStaffLineLayout* staffLine) const = 0;
  // Program option "Show margins".
  virtual bool ShowsMargins() const = 0;
  virtual bool ShowsVelocityLane() const = 0;
  virtual bool ShowsTempoLane() const = 0;
};
