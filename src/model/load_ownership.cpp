#include "model/load_ownership.h"

#include "model/part.h"

bool SettleOwnership(ScoreObjectList& objects, const std::vector<CPart*>& owners,
                     const std::vector<CPart*>& dropped, ScoreObjectList* incomplete) {
  // A part that is not kept must not take anything from those that are.
  for (CPart* part : dropped) part->ForgetLinks();

  CLoadClaims owned;
  ScoreObjectList created;
  for (CPart* part : owners) part->RepairAfterLink(owned, created);
  objects.insert(objects.end(), created.begin(), created.end());
  // What the owners take lies in the list: once they have taken as many
  // objects as it holds, every one has its owner, and a large file's objects
  // need not be visited once more to find that out. The repair takes all
  // that a sound file holds; the walk over what the owners hold now finds
  // the rest.
  size_t present = 0;
  for (const CScoreObject* object : objects) present += object != nullptr;
  if (owned.GetCount() == present) {
    if (incomplete) *incomplete = owned.TakeIncomplete();
    return true;
  }
  ScoreObjectList collected;
  collected.reserve(objects.size());
  for (CPart* part : owners) part->CollectObjects(collected);
  for (CScoreObject* object : collected) owned.Claim(object);
  if (owned.GetCount() == present) return false;

  // Two passes: nothing may be deleted while another unowned object could
  // still reach it through a link.
  bool anyUnowned = false;
  for (CScoreObject* object : objects)
    if (object && !owned.IsClaimed(object)) {
      object->ForgetLinks();
      anyUnowned = true;
    }
  if (!anyUnowned) return false;
  for (CScoreObject*& object : objects) {
    if (!object || owned.IsClaimed(object)) continue;
    delete object;
    object = nullptr;
  }
  return false;
}
