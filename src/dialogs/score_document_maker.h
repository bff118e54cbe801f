#pragma once
// Where the System Manager's "Apply to New" gets its document: the
// application makes a new score document from a copy of one part and shows
// it in a window of its own. The dialogs only fill it.
class COperationManager;
class CPart;

class IScoreDocumentMaker {
 public:
  virtual ~IScoreDocumentMaker() = default;
  // A new document holding a copy of the part, with a copy of its score's
  // instrument templates and an operation manager (and undo history) of its
  // own; answers that manager and the copy's part. False when none could be
  // made: the user has been told and nothing of it is left.
  virtual bool MakeDocumentFromPart(const CPart& part, COperationManager*& manager,
                                    CPart*& first) = 0;
};
