#pragma once
// The two conversions around Score Structure. Before the dialog opens, the
// source builder makes one node per open score document, part, normal staff
// and used voice, and remembers which document, part, staff and voice each
// node stands for. After the user confirms, BuildStructure turns the edited
// model into the records of the new documents to make.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/score_structure_model.h"

class IPropertiesOwner;
class IScoreDocument;

// An open score document as the application lists it, in its order.
struct TScrStrucOpenDocument {
  IScoreDocument* document = nullptr;
  std::string title;
};

// A source is an open document plus indexes within it: part indexes are
// positions in the score's parts, staff indexes count normal staves only,
// and an inserted item has -1 and a null document.
struct CScrStrucVoice {
  int32_t index = -1;  // position among its part's voices
  int32_t voice = -1;  // 0-3
  int32_t staff = -1;
  int32_t part = -1;
  IScoreDocument* document = nullptr;
};

// The three source lists run in parallel, one entry per source.
struct CScrStrucPart {
  int32_t index = -1;
  std::vector<int32_t> sourceStaves;
  std::vector<int32_t> sourceParts;
  std::vector<IScoreDocument*> sourceDocuments;
  std::vector<CScrStrucVoice> voices;
  std::string name;
};

struct CScrStrucScorePart {
  int32_t index = -1;
  std::vector<int32_t> sourceParts;
  std::vector<IScoreDocument*> sourceDocuments;
  std::vector<CScrStrucPart> parts;
  std::string name;
};

struct CScrStrucDoc {
  int32_t index = -1;
  IScoreDocument* document = nullptr;  // of its first source; null for none
  std::vector<CScrStrucScorePart> scoreParts;
  std::string name;
};

class CScrStrucSource {
 public:
  // Builds the model from the documents; voice colours come from the
  // preferences (none: every voice black).
  CScrStrucSource(const std::vector<TScrStrucOpenDocument>& documents,
                  const IPropertiesOwner* preferences);

  const CScrStrucLevelModel& GetModel() const { return m_model; }
  CScrStrucLevelModel& GetModel() { return m_model; }

  // What a node of the source model stands for; -1 or null for an id the
  // source model does not have.
  int GetVoiceIndex(int id) const { return Find(m_voices, id, -1); }
  int GetStaffIndex(int id) const { return Find(m_staves, id, -1); }
  int GetPartIndex(int id) const { return Find(m_parts, id, -1); }
  IScoreDocument* GetDocument(int id) const {
    return Find(m_documents, id, static_cast<IScoreDocument*>(nullptr));
  }

 private:
  void BuildFromDocuments(const std::vector<TScrStrucOpenDocument>& documents,
                          const IPropertiesOwner* preferences);
  template <class T>
  static T Find(const std::map<int, T>& map, int id, T none) {
    const auto found = map.find(id);
    return found == map.end() ? none : found->second;
  }

  std::map<int, int> m_voices;  // voice node -> voice 0-3
  std::map<int, int> m_staves;  // part node -> normal staff index
  std::map<int, int> m_parts;   // score-part node -> part index
  std::map<int, IScoreDocument*> m_documents;
  CScrStrucLevelModel m_model;
};

// Appends one record per document node of the edited model, in node order.
void BuildStructure(const CScrStrucSource& source, const CScrStrucLevelModel& edited,
                    std::vector<CScrStrucDoc>& out);
