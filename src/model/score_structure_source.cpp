/*
 * Two nested walks over the same four levels. The first goes from each open document down to its
 * used voices, adds a node for each item, and records in a map per level which object or index the
 * node's id stands for. The second goes down the edited tree by parent id and turns the source ids
 * kept in its nodes back into documents and indexes. For that it asks the untouched source model
 * for parents, since an edited node may hang somewhere else by then. The source object must
 * therefore still hold its nodes and maps when the records are built.
 */
#include "model/score_structure_source.h"

#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace {

// A new node of the level standing for itself.
TScrStrucNode& AddSourceNode(CScrStrucLevelModel::TLevel& level, int parent, int row,
                             std::string name) {
  TScrStrucNode node;
  // Ids count from 0 in each level, so a fresh node's id equals its index. They must be given out
  // here, because the maps of CScrStrucSource are keyed by them.
  node.id = static_cast<int16_t>(level.nextId++);
  node.sources = {node.id};
  node.parent = static_cast<int16_t>(parent);
  node.row = static_cast<int16_t>(row);
  node.names = {std::move(name)};
  level.nodes.push_back(std::move(node));
  // The reference lasts only until the next node is added to this level, as push_back may move the
  // nodes. Callers copy the id or set the colour at once.
  return level.nodes.back();
}

// The parent id of the source model's node, -1 when the node is none.
int ParentOf(const CScrStrucLevelModel& model, int level, int id) {
  // Starts from an id, not an index, so it has to be looked up; an id of -1 or one the level lacks
  // ends in -1, which callers can pass on to the next step up.
  const std::vector<TScrStrucNode>& nodes = model.GetLevel(level).nodes;
  const int index = CScrStrucLevelModel::FindNodeIndex(nodes, id);
  return index < 0 ? -1 : nodes[static_cast<size_t>(index)].parent;
}

bool IsChild(const TScrStrucNode& node, const TScrStrucNode& parent) {
  return node.parent == parent.id;
}

}  // namespace

CScrStrucSource::CScrStrucSource(const std::vector<TScrStrucOpenDocument>& documents,
                                 const IPropertiesOwner* preferences) {
  BuildFromDocuments(documents, preferences);
}

// Only staves advance the row, so a document and its first part start on the row of their first
// staff. With a part of two staves and one of a single staff, the staves start at rows 0, 4 and 8,
// the parts at 0 and 8, and the next document at 12.
void CScrStrucSource::BuildFromDocuments(const std::vector<TScrStrucOpenDocument>& documents,
                                         const IPropertiesOwner* preferences) {
  using Model = CScrStrucLevelModel;
  // Ids are 16-bit: what does not fit is left out rather than wrapped.
  constexpr int kMaxId = INT16_MAX;
  constexpr int kRowsPerStaff = 4;
  int row = 0;
  for (const TScrStrucOpenDocument& open : documents) {
    const CScore* score = open.document ? open.document->GetScore() : nullptr;
    Model::TLevel& documentLevel = m_model.GetLevel(Model::kDocumentLevel);
    // A skipped document takes neither an id nor rows, so document ids can fall behind positions
    // in the list passed in.
    if (!score || documentLevel.nextId > kMaxId) continue;
    const int documentId = AddSourceNode(documentLevel, -1, row, open.title).id;
    m_documents[documentId] = open.document;
    for (int p = 0; p < score->GetPartCount(); ++p) {
      const CPart* part = score->GetParts()[static_cast<size_t>(p)];
      Model::TLevel& partLevel = m_model.GetLevel(Model::kScorePartLevel);
      if (partLevel.nextId > kMaxId) break;
      const int partId = AddSourceNode(partLevel, documentId, row, part->GetName()).id;
      m_parts[partId] = p;
      const std::vector<uint16_t> usage = part->GetVoiceUsage();
      const CSystemManager* manager = part->GetSystemManager();
      // Without a system manager the part keeps its node but gets no staves, and the next part
      // then starts on the same row.
      for (int s = 0; manager && s < manager->GetNormalStaffCount(); ++s) {
        const CStaff* staff = manager->GetNormalStaff(s);
        Model::TLevel& staffLevel = m_model.GetLevel(Model::kPartLevel);
        if (!staff || staffLevel.nextId > kMaxId) break;
        const int staffId = AddSourceNode(staffLevel, partId, row, staff->GetDisplayName()).id;
        m_staves[staffId] = s;
        for (int v = 0; v < CStaff::kVoiceCount; ++v) {
          Model::TLevel& voiceLevel = m_model.GetLevel(Model::kVoiceLevel);
          // Each staff has one word of usage with bit v for voice v: 0x5 makes nodes for voices 0
          // and 2. A staff past the end of the list counts as having no used voice.
          const bool used =
              static_cast<size_t>(s) < usage.size() && (usage[static_cast<size_t>(s)] & (1u << v));
          if (!used || voiceLevel.nextId > kMaxId) continue;
          // Read before AddSourceNode advances the counter, so this is the id the node will get.
          // It serves as the row too: voices are packed one per row across all staves, independent
          // of the rows their staves start at.
          const int id = voiceLevel.nextId;
          TScrStrucNode& voice =
              AddSourceNode(voiceLevel, staffId, id, staff->GetVoiceInstrumentName(v));
          voice.colour = preferences ? preferences->GetPrefDword(nv::opt::kColourVoice1 + v) : 0;
          m_voices[id] = v;
        }
        row += kRowsPerStaff;
      }
    }
  }
  m_model.CountRows();
}

// Records are appended and out is not cleared, while index counts the document nodes from 0.
// Children come in the order of their level's nodes, not by row, and a node whose parent id
// matches no node of the level above reaches no record.
void BuildStructure(const CScrStrucSource& source, const CScrStrucLevelModel& edited,
                    std::vector<CScrStrucDoc>& out) {
  using Model = CScrStrucLevelModel;
  const Model& original = source.GetModel();
  // The document a source node of the level belongs to, through its parents.
  const auto documentOf = [&](int level, int id) {
    // Climbs one level per turn: a voice goes to its staff, its score part and then its document.
    // A missing parent makes the id -1, which stops the climb and yields null.
    for (; level > Model::kDocumentLevel && id >= 0; --level) id = ParentOf(original, level, id);
    return id < 0 ? nullptr : source.GetDocument(id);
  };
  const std::vector<TScrStrucNode>& scoreParts = edited.GetLevel(Model::kScorePartLevel).nodes;
  const std::vector<TScrStrucNode>& parts = edited.GetLevel(Model::kPartLevel).nodes;
  const std::vector<TScrStrucNode>& voices = edited.GetLevel(Model::kVoiceLevel).nodes;
  const std::vector<TScrStrucNode>& documents = edited.GetLevel(Model::kDocumentLevel).nodes;
  for (size_t g = 0; g < documents.size(); ++g) {
    const TScrStrucNode& documentNode = documents[g];
    CScrStrucDoc& document = out.emplace_back();
    document.index = static_cast<int32_t>(g);
    // Of several merged documents only the first source is recorded. An inserted one has the id
    // -1, which is not in the map, so the document stays null.
    if (!documentNode.sources.empty())
      document.document = source.GetDocument(documentNode.sources.front());
    document.name = documentNode.JoinedNames();
    for (const TScrStrucNode& scorePartNode : scoreParts) {
      if (!IsChild(scorePartNode, documentNode)) continue;
      CScrStrucScorePart& scorePart = document.scoreParts.emplace_back();
      scorePart.index = static_cast<int32_t>(document.scoreParts.size()) - 1;
      // Every source adds one entry to each list, with -1 and null for an inserted row, so the
      // lists stay parallel and keep the order of the names.
      for (int16_t from : scorePartNode.sources) {
        scorePart.sourceParts.push_back(from < 0 ? -1 : source.GetPartIndex(from));
        scorePart.sourceDocuments.push_back(from < 0 ? nullptr
                                                     : documentOf(Model::kScorePartLevel, from));
      }
      scorePart.name = scorePartNode.JoinedNames();
      for (const TScrStrucNode& partNode : parts) {
        if (!IsChild(partNode, scorePartNode)) continue;
        CScrStrucPart& part = scorePart.parts.emplace_back();
        part.index = static_cast<int32_t>(scorePart.parts.size()) - 1;
        for (int16_t from : partNode.sources) {
          // The part a staff came from is asked of the original model, because scorePartNode may
          // be a different part that the staff was moved to.
          const int parent = from < 0 ? -1 : ParentOf(original, Model::kPartLevel, from);
          part.sourceStaves.push_back(from < 0 ? -1 : source.GetStaffIndex(from));
          part.sourceParts.push_back(parent < 0 ? -1 : source.GetPartIndex(parent));
          part.sourceDocuments.push_back(from < 0 ? nullptr : documentOf(Model::kPartLevel, from));
        }
        part.name = partNode.JoinedNames();
        for (const TScrStrucNode& voiceNode : voices) {
          if (!IsChild(voiceNode, partNode)) continue;
          CScrStrucVoice& voice = part.voices.emplace_back();
          voice.index = static_cast<int32_t>(part.voices.size()) - 1;
          // A voice record has room for one source, so only the first counts. An inserted voice
          // still takes up an index but keeps the defaults of -1 and null.
          const int from = voiceNode.sources.empty() ? -1 : voiceNode.sources.front();
          if (from < 0) continue;
          const int staffNode = ParentOf(original, Model::kVoiceLevel, from);
          const int partOfStaff =
              staffNode < 0 ? -1 : ParentOf(original, Model::kPartLevel, staffNode);
          voice.voice = source.GetVoiceIndex(from);
          voice.staff = staffNode < 0 ? -1 : source.GetStaffIndex(staffNode);
          voice.part = partOfStaff < 0 ? -1 : source.GetPartIndex(partOfStaff);
          voice.document = documentOf(Model::kVoiceLevel, from);
        }
      }
    }
  }
}
