#pragma once
// The document of an image window: up to 32 page images that the user
// views, cleans and saves before recognition, a floating area over the
// current page, one level of undo, the tool settings shared by its views and
// the page commands of the image window's menu. All the page logic runs here
// without a window; what needs one (the Save As dialog, the rotation and
// threshold dialogs, the info dialog, the busy cursor, opening a converted
// PDF) goes through IImageDocUi, which the user interface installs.
#include <array>
#include <cstdint>
#include <string>

#include "imaging/image.h"
#include "platform/document.h"

// What the document asks of the user interface. The defaults answer as a
// user who cancels: nothing is shown.
class IImageDocUi {
 public:
  virtual ~IImageDocUi() = default;
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // A message box (MB_ flags); the answer. Without a window: OK.
  virtual int ShowMessage(const std::string& text, unsigned type) {
    (void)text, (void)type;
    return 1;
  }
  // The Save As dialog: `name` is the proposed path (folder and type
  // stripped by the caller's rules), `saveType` the entry preselected; on OK
  // both hold the choice.
  virtual bool RunSaveAsDialog(std::string& name, int32_t& saveType) {
    (void)name, (void)saveType;
    return false;
  }
  // The rotation dialog: the angle in degrees and whether to expand.
  virtual bool RunRotateDialog(double& angle, bool& expand) {
    (void)angle, (void)expand;
    return false;
  }
  // The threshold dialog: IDOK, IDCANCEL or kThresholdPreview.
  virtual int RunThresholdDialog(int& threshold, bool showText) {
    (void)threshold, (void)showText;
    return 2;
  }
  // The info dialog for a page (thumbnail bilevel, bits the page's own).
  virtual void ShowImageInfo(const std::string& path, int pageNumber, int bitsPerPixel,
                             const TImage* thumbnail) {
    (void)path, (void)pageNumber, (void)bitsPerPixel, (void)thumbnail;
  }
  // Opens a file (the TIFF made from a PDF) as a new document.
  virtual void OpenDocumentFile(const std::string& path) { (void)path; }
  // Converts a PDF into a TIFF; true when the TIFF is there to be opened.
  virtual bool ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath) {
    (void)pdfPath, (void)tiffPath;
    return false;
  }
  // The application's Recognize: a new score document recognised from the
  // pages the recognition dialog is given.
  virtual void RunRecognize() {}
};

namespace nv {
// The file types of the image Save As dialog, in its order: the save type
// each stands for and the extension a chosen name gets.
struct TImageSaveFilter {
  const char* name;
  const char* pattern;
  int32_t saveType;
  const char* extension;
};
inline constexpr std::array<TImageSaveFilter, 4> kImageSaveFilters = {{
    {"Tiff Uncompressed", "*.tif", 1, ".TIF"},
    {"Tiff Packbits", "*.tif", 32773, ".TIF"},
    {"Tiff CCITT G4", "*.tif", 4, ".TIF"},
    {"Bitmap", "*.bmp", 1024, ".BMP"},
}};
inline constexpr size_t kDefaultSaveFilter = 2;
}  // namespace nv

class CImageDoc : public CDocument {
 public:
  static constexpr int32_t kMaxPages = 32;
  // View modes (the active tool of the views; commands 370 + mode).
  enum ViewMode : int32_t {
    kModeNone = 0,
    kModeSelection,
    kModeLine,
    kModeBrush,
    kModeDeskew,
    kModeZoom
  };
  static constexpr uint32_t kOpaque = 0xCC0020;
  static constexpr uint32_t kTransparent = 0x8800C6;
  static constexpr int kThresholdPreview = 2012;
  // Update hints for the views.
  enum Hint : int { kHintPage = 0, kHintCancelSelection = 1 };

  explicit CImageDoc(IImageDocUi* ui = nullptr);
  ~CImageDoc() override;

  void SetUi(IImageDocUi* ui);
  // The user interface of documents made without one (the program's
  // windows install theirs); null for none.
  static void SetDefaultUi(IImageDocUi* ui);
  IImageDocUi& Ui() const { return *m_ui; }

  // ---- queries
  TImage* GetCurrentImage() const { return GetPage(m_currentPage); }
  TImage* GetPage(int32_t n) const;
  TImage* GetFloatingImage() const { return m_floating.get(); }
  TImage* GetUndoImage() const { return m_undo.get(); }
  TImage* GetRedoImage() const { return m_redo.get(); }
  int32_t GetViewMode() const { return m_viewMode; }
  int32_t GetPageCount() const { return m_pageCount; }
  int32_t GetCurrentPage() const { return m_currentPage; }
  int32_t GetPenWidth() const { return m_penWidth; }
  uint32_t GetPenColor() const { return m_penColor; }
  uint32_t GetSelectionMode() const { return m_selectionMode; }
  int32_t GetSaveType() const { return m_saveType; }
  bool IsCurrentPageBilevel() const;
  bool AreAllPagesBilevel() const;
  // Pages of the opened file that were left out (beyond 32); such a
  // document is saved only under a new name.
  int32_t GetPagesLeftOut() const { return m_pagesLeftOut; }

  // ---- page set
  bool SetCurrentPage(int32_t n);
  void SetViewMode(int32_t mode);
  void SetPenWidth(int32_t width) { m_penWidth = width; }
  void SetPenColor(uint32_t colour) { m_penColor = colour; }
  void SetSelectionMode(uint32_t mode) { m_selectionMode = mode; }
  bool AddPage(TImage** image);
  bool SetPageImage(int32_t n, const TImage* image);
  // Newly added (scanned) pages made ready: on a bilevel page the minority
  // colour becomes the ink; gray pages keep their values. False for a page
  // without pixels.
  bool NormalizePages();

  // ---- undo and the floating image
  bool SaveUndoImage();
  bool DropFloatingImage();
  bool LiftArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool CropPage(int32_t left, int32_t top, int32_t right, int32_t bottom, bool saveUndo);
  // An image from the clipboard made the floating image in the page's
  // format; the view mode becomes selection. Takes the image.
  bool PasteImage(TImage* pasted);
  // A copy of the area for the clipboard: the floating image when one
  // exists, else the area of the current page. Null for an empty area.
  TImage* CopyArea(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  // The page in slot replaced by a finished tool's result, with the page's
  // resolution kept. Takes the image; false (slot unchanged) without one.
  bool ReplacePage(int32_t slot, TImage* result);

  // ---- page commands
  bool RotatePage(double angle, bool expand, bool saveUndo);
  bool DeskewByLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void ResetTransientViewMode();
  bool Undo();
  bool Redo();
  bool DeletePage();
  bool MovePage(int32_t step);
  bool InvertPage();
  void RotateQuarter(bool left);
  void RotateAny();
  void ConvertToBlackAndWhite();
  void ShowImageInfo();
  // Recognize: a modified document is offered for saving first (Cancel, or
  // a save that does not happen, ends the command); then the application's
  // Recognize runs with the document's file as the recognition start path.
  bool Recognize();
  // Offers a modified document for saving: false when the user cancelled
  // or the save did not happen.
  bool SaveModified();
  // Runs a command of the image window's menu handled by the document;
  // false for an id it does not handle.
  bool OnCommand(uint32_t id);
  // Enabling and marks of those commands; false for an id it does not
  // handle.
  bool OnUpdateCommand(uint32_t id, bool& enabled, bool& checked) const;

  // ---- files
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  void DeleteContents();
  bool CheckSaveType(bool reset, bool report);
  bool RunSaveAsDialog(std::string& name, bool replace);
  // Saves to the path; without one, to a name chosen in the Save As dialog,
  // which starts from the proposal (the document's own name without one).
  bool DoSave(const std::string& path, bool replace, const std::string& proposal = {});
  // File > Save and Save As.
  bool OnFileSave() { return DoSave(m_pagesLeftOut > 0 ? std::string() : GetPathName(), true); }
  bool OnFileSaveAs() { return DoSave({}, true); }

 private:
  void SetPage(int32_t slot, TImage* image);
  void DropUndoAndRedo();
  void KeepOpaqueForGray();
  bool OpenPdf(const std::string& path);

  IImageDocUi m_defaultUi;
  IImageDocUi* m_ui = &m_defaultUi;
  std::array<TImage*, kMaxPages> m_pages{};
  nv::TImagePtr m_floating;
  nv::TImagePtr m_undo;
  nv::TImagePtr m_redo;
  int32_t m_pageCount = 0;
  int32_t m_currentPage = 0;
  int32_t m_viewMode = kModeSelection;
  int32_t m_penWidth = 1;
  uint32_t m_penColor = 0;
  uint32_t m_selectionMode = kOpaque;
  int32_t m_saveType = 0;
  int32_t m_pagesLeftOut = 0;
};
