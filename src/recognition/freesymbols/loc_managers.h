#pragma once
// The result managers the staff-sign stages fill: the clefs and the key
// signatures. They keep nothing yet: the recognisers and emitters that use
// their items come later.
#include <cstdint>

#include "recognition/control/run_image.h"

class CLocMgr {
 public:
  virtual ~CLocMgr() = default;
  virtual void AddItem(int32_t /*stave*/, const TShortRect& /*rect*/, int32_t /*value*/) {}
  virtual void RemoveAll() {}
  virtual int GetCount() const { return 0; }
};

class CLocMgrKeySign : public CLocMgr {
 public:
  void AddKeySignature(int32_t /*stave*/, bool /*flats*/, int32_t /*count*/, const TShortRect* /*accidentals*/) {}
};
