#include "model/score_object.h"

#include <algorithm>

#include "model/vaz_writer.h"

void CScoreObject::WriteRecord(CVazWriter& writer) const {
  writer.BeginChunk(m_tag, m_id);
  WriteBody(writer);
  writer.EndChunk();
}

bool CScoreObject::HasReference(size_t group, ObjectId id) const {
  if (group >= m_refGroups.size()) return false;
  const auto& ids = m_refGroups[group];
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void CScoreObject::LinkReferences(const TScoreObjectMap& map) {
  for (const auto& group : m_refGroups) {
    for (ObjectId id : group) {
      auto it = map.find(id);
      if (it != map.end() && it->second) Link(it->second);
    }
  }
}

void BuildIdMap(const ScoreObjectList& objects, TScoreObjectMap& map) {
  map.clear();
  map.reserve(objects.size());
  for (CScoreObject* object : objects)
    if (object) map[object->GetId()] = object;
}

void LinkObjects(const ScoreObjectList& objects) {
  TScoreObjectMap map;
  BuildIdMap(objects, map);
  for (CScoreObject* object : objects)
    if (object) object->LinkReferences(map);
}

void CObjectIdAssigner::AssignFreshIds(const ScoreObjectList& objects) {
  for (CScoreObject* object : objects)
    if (object) object->SetId(NewId());
}
