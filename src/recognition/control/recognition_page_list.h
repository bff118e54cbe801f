#pragma once
// The page list of Begin Recognition without its window: page entries (one
// page of an image file) and group entries (a score part holding pages),
// each with its job item; the selection, the rules of the buttons, moving,
// removing and grouping entries, the job handed over on Begin, and writing
// every listed page into one new file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recognition/control/recog_job.h"

struct TPageListButtons {
  bool remove = false, moveUp = false, moveDown = false, saveAs = false, group = false,
       begin = false;
};

class CRecognitionPageList {
 public:
  // Kinds, or-ed over entries.
  static constexpr int kGroupKind = 1, kPageKind = 2;

  // A PDF's pages become a TIFF beside it first: true when the TIFF is there
  // (the converter reports its own failures).
  using PdfConverter = std::function<bool(const std::string& pdfPath, const std::string& tiffPath)>;

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const std::string& GetText(int index) const { return m_entries[static_cast<size_t>(index)].text; }
  bool IsGroup(int index) const;
  CRecogItem* GetItem(int index) const { return m_entries[static_cast<size_t>(index)].item.get(); }

  // Every page of an image file, each entry in sorted place; answers the
  // pages added. A file that cannot be read adds nothing and answers 0 with
  // the message for the user in `message`.
  int InsertFile(const std::string& path, const PdfConverter& convertPdf, std::string* message);

  void Select(int index, bool selected);
  bool IsSelected(int index) const { return m_entries[static_cast<size_t>(index)].selected; }
  std::vector<int> GetSelection() const;
  int SelectedKinds() const;
  int ListKinds() const;
  TPageListButtons Buttons() const;

  // The selected entries go; then the entry at the first selected index is
  // selected, or the last one when that index is gone. Answers that index.
  int RemoveSelected();
  // Each selected entry one place up (down), as long as there is room.
  void MoveSelectedUp();
  void MoveSelectedDown();
  // The proposed name of a part made of the selection: the first selected
  // entry's text up to its last '.'.
  std::string ProposedPartName() const;
  // The selected pages become one part named `name`, in their list order,
  // at the first selected index; false unless only pages are selected.
  bool GroupSelected(const std::string& name);

  // Begin: the flat job, each part's header then its pages; a list of
  // pages gets one header named after its first entry. False (and nothing
  // handed over) for an empty or mixed list.
  bool BuildJob(CRecogList& job);

  // Every listed page, groups' pages in their order, into one file (its
  // extension becomes ".TIF"). The file is replaced only once written whole,
  // so a listed source may be the target. On success the list holds the new
  // file's pages; on failure it is kept and `message` says why.
  bool SaveAs(const std::string& path, int saveType, std::string* message);

  void Clear() { m_entries.clear(); }

 private:
  struct TEntry {
    std::string text;
    std::unique_ptr<CRecogItem> item;
    bool selected = false;
  };
  int InsertSorted(TEntry entry);

  std::vector<TEntry> m_entries;
};

// The image file to read for `path`: the path itself or, for a PDF, the TIFF
// beside it that `convertPdf` wrote; nullopt when the conversion fails.
std::optional<std::string> ImageFileToRead(const std::string& path,
                                           const CRecognitionPageList::PdfConverter& convertPdf);
