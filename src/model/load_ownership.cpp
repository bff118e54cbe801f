#include "model/load_ownership.h"

#include <unordered_set>

#include "model/part.h"

void SettleOwnership(ScoreObjectList& objects, const std::vector<CPart*>& owners) {
  // A part that is not kept must not take anything from those that are.
  const std::unordered_set<CPart*> kept(owners.begin(), owners.end());
  for (CScoreObject* object : objects)
    if (object && object->GetTag() == tags::kPart && !kept.count(static_cast<CPart*>(object)))
      object->ForgetLinks();

  std::unordered_set<CScoreObject*> owned;
  owned.reserve(objects.size());
  ScoreObjectList created;
  for (CPart* part : owners) part->RepairAfterLink(owned, created);
  objects.insert(objects.end(), created.begin(), created.end());
  ScoreObjectList collected;
  for (CPart* part : owners) part->CollectObjects(collected);
  owned.insert(collected.begin(), collected.end());

  // Two passes: nothing may be deleted while another unowned object could
  // still reach it through a link.
  for (CScoreObject* object : objects)
    if (object && !owned.count(object)) object->ForgetLinks();
  for (CScoreObject*& object : objects) {
    if (!object || owned.count(object)) continue;
    delete object;
    object = nullptr;
  }
}
