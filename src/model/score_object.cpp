#include "model/score_object.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

std::atomic<uint64_t> gIdChanges{0};

}  // namespace

void CScoreObject::SetId(ObjectId id) {
  m_id = id;
  gIdChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CScoreObject::IdChangeCount() {
  return gIdChanges.load(std::memory_order_relaxed);
}

void CScoreObject::WriteRecord(CVazWriter& writer) const {
  writer.BeginChunk(m_tag, m_id);
  WriteBody(writer);
  writer.EndChunk();
}

CLoadClaims::CLoadClaims() {
  // Stamp 0 is that of objects no claims took; a wrap after four billion
  // loads would meet only objects of a load that long gone.
  static std::atomic<uint32_t> last{0};
  uint32_t stamp = ++last;
  if (stamp == 0) stamp = ++last;
  m_stamp = stamp;
}

bool CScoreObject::HasReference(size_t group, ObjectId id) const {
  if (group >= m_refGroups.size()) return false;
  const auto& ids = m_refGroups[group];
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void CScoreObject::LinkReferences(const TScoreObjectMap& map) {
  // Most objects leave groups empty, and an empty group links nothing.
  for (size_t group = 0; group < m_refGroups.size(); ++group)
    if (const TIdGroup ids = m_refGroups[group]; !ids.empty()) LinkGroup(group, ids, map);
}

void CScoreObject::LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map) {
  (void)group;
  for (ObjectId id : ids)
    if (CScoreObject* target = map.Find(id)) Link(target);
}

bool CScoreObject::HasDistinctIds(const TIdGroup& ids) {
  std::vector<ObjectId> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

void TScoreObjectMap::Build(const ScoreObjectList& objects) {
  Fill(objects, [&](size_t index) { return objects[index]->GetId(); });
}

void TScoreObjectMap::Build(const ScoreObjectList& objects,
                            const std::vector<TVazRecordHeader>& frames) {
  // A large file's objects are no longer in the cache once all are read;
  // their frames lie together.
  Fill(objects, [&](size_t index) { return frames[index].id; });
}

template <class IdOf>
void TScoreObjectMap::Fill(const ScoreObjectList& objects, IdOf idOf) {
  m_byId.clear();
  m_sorted.clear();
  // A table a few times the object count stays cheap; crafted or merged ids
  // far beyond it are searched instead. The table is filled as the ids come,
  // in one pass.
  const uint64_t limit = 4 * uint64_t{objects.size()} + 1024;
  m_byId.assign(objects.size() + 1, nullptr);
  for (size_t index = 0; index < objects.size(); ++index) {
    CScoreObject* object = objects[index];
    if (!object) continue;
    const ObjectId id = idOf(index);
    if (id >= m_byId.size()) {
      if (id > limit) {
        m_byId.clear();
        BuildSorted(objects, idOf);
        return;
      }
      m_byId.resize(
          std::min<uint64_t>(std::max<uint64_t>(uint64_t{id} + 1, 2 * m_byId.size()), limit + 1),
          nullptr);
    }
    m_byId[id] = object;
  }
}

template <class IdOf>
void TScoreObjectMap::BuildSorted(const ScoreObjectList& objects, IdOf idOf) {
  m_sorted.reserve(objects.size());
  for (size_t index = 0; index < objects.size(); ++index)
    if (objects[index]) m_sorted.emplace_back(idOf(index), objects[index]);
  // Stable: among equal ids the later object stays last, and Find takes it.
  std::stable_sort(m_sorted.begin(), m_sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

CScoreObject* TScoreObjectMap::FindSorted(ObjectId id) const {
  auto it = std::upper_bound(m_sorted.begin(), m_sorted.end(), id,
                             [](ObjectId value, const auto& entry) { return value < entry.first; });
  if (it == m_sorted.begin() || (--it)->first != id) return nullptr;
  return it->second;
}

CScoreObject* TScoreObjectMap::at(ObjectId id) const {
  CScoreObject* object = Find(id);
  if (!object) throw std::out_of_range("no object with that id");
  return object;
}

void BuildIdMap(const ScoreObjectList& objects, TScoreObjectMap& map) {
  map.Build(objects);
}

void LinkObjects(const ScoreObjectList& objects) {
  TScoreObjectMap map;
  BuildIdMap(objects, map);
  LinkObjects(objects, map);
}

void LinkObjects(const ScoreObjectList& objects, const TScoreObjectMap& map) {
  for (CScoreObject* object : objects)
    if (object) object->LinkReferences(map);
}

void CObjectIdAssigner::AssignFreshIds(const ScoreObjectList& objects) {
  for (CScoreObject* object : objects)
    if (object) object->SetId(NewId());
}
