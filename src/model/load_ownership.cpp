#include "model/load_ownership.h"

#include "model/part.h"

void SettleOwnership(ScoreObjectList& objects, const std::vector<CPart*>& owners) {
  // A part that is not kept must not take anything from those that are.
  {
    CLoadClaims kept;
    for (CPart* part : owners) kept.Claim(part);
    for (CScoreObject* object : objects)
      if (object && object->GetTag() == tags::kPart && !kept.IsClaimed(object))
        object->ForgetLinks();
  }

  CLoadClaims owned;
  ScoreObjectList created;
  for (CPart* part : owners) part->RepairAfterLink(owned, created);
  objects.insert(objects.end(), created.begin(), created.end());
  ScoreObjectList collected;
  collected.reserve(objects.size());
  for (CPart* part : owners) part->CollectObjects(collected);
  for (CScoreObject* object : collected) owned.Claim(object);

  // What the owners took lies in the list: when they took as many objects
  // as it holds, every one has its owner, and a large file's objects need
  // not be visited once more to find that out.
  size_t present = 0;
  for (const CScoreObject* object : objects) present += object != nullptr;
  if (owned.GetCount() == present) return;

  // Two passes: nothing may be deleted while another unowned object could
  // still reach it through a link.
  bool anyUnowned = false;
  for (CScoreObject* object : objects)
    if (object && !owned.IsClaimed(object)) {
      object->ForgetLinks();
      anyUnowned = true;
    }
  if (!anyUnowned) return;
  for (CScoreObject*& object : objects) {
    if (!object || owned.IsClaimed(object)) continue;
    delete object;
    object = nullptr;
  }
}
