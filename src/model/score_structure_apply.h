#pragma once
// Making the documents a confirmed Score Structure asks for. Each target
// record becomes one new score document: one part per score part and in it,
// per target part, one normal staff (with the ossia staves its sources
// need) whose content is copied voice by voice from the source staves
// through a private score clipboard, the sources one after another.
//
// While it copies, each source document is changed for a moment (the target
// page templates, a relayout, copy marks) inside a step that is cancelled
// right after the copy; the caller keeps the sources busy for the whole run
// so that nothing else reads them meanwhile.
#include <functional>
#include <vector>

#include "model/score_structure_source.h"

class CPart;
class CScore;
class IProgress;
class IScoreDocument;

// The source a target part copies its template from.
struct TScrStrucFirstSource {
  const CScore* score = nullptr;
  int part = -1;
  int staff = -1;
};

// The score of the k-th source of the record with its part and staff index;
// else that of the first voice record whose document has a score; else none.
TScrStrucFirstSource GetFirstSource(const CScrStrucPart& record, int k);

class CScoreStructure4 {
 public:
  // Runs the body as the worker of a progress context and answers its
  // result; the default runs it at once with progress nobody watches.
  using ProgressRunner = std::function<int(const std::function<int(IProgress&)>& body)>;
  // Makes one new document for the current record (the application's new
  // score way, which calls Apply); false when none was made.
  using DocumentMaker = std::function<bool()>;

  // Becomes the current structure.
  CScoreStructure4();
  virtual ~CScoreStructure4();
  CScoreStructure4(const CScoreStructure4&) = delete;
  CScoreStructure4& operator=(const CScoreStructure4&) = delete;

  // The structure being applied; null when none.
  static CScoreStructure4* GetCurrent();

  // Each record in turn becomes the current record and a new document is
  // made for it; a document that cannot be made ends the run. Answers the
  // number of documents made.
  int SetCurrentDocument(const std::vector<CScrStrucDoc>& targets,
                         const DocumentMaker& makeDocument);
  const CScrStrucDoc& GetCurrentRecord() const { return m_record; }
  void SetCurrentRecord(const CScrStrucDoc& record) { m_record = record; }

  // Fills the document's (empty) score from the current record: 0 without a
  // document or a score, else the runner's result (1 when done).
  int Apply(IScoreDocument* document, const ProgressRunner& runner = {});

  int BuildAllScoreParts(IProgress& progress);
  int BuildScorePart(IScoreDocument& document, const CScrStrucScorePart& record,
                     IProgress& progress);
  int BuildPart(CPart& target, IScoreDocument& document, const CScrStrucPart& record,
                IProgress& progress, const std::vector<int>& templateMap);

 private:
  CScrStrucDoc m_record;
  IScoreDocument* m_pDocument = nullptr;
};
