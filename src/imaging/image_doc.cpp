/*
 * Holds the pages of an open image file and carries out the commands that change them. A command
 * passes OnCommand, which asks OnUpdateCommand whether it is enabled; an edit then saves an undo
 * copy, changes or replaces the current page, marks the document modified and redraws the views.
 * Pages are owned raw pointers in a fixed array, while the undo, redo and floating images are
 * owned smart pointers, and ownership moves between the two kinds by release and reset. Opening
 * decodes a file page by page into the array, and saving first settles on a file type that can
 * hold the pages. Dialogs, messages and the busy state all go through the UI interface, which
 * SetUi keeps from being null.
 */
#include "imaging/image_doc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/image_commands.h"
#include "imaging/image_file.h"
#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "imaging/image_tools.h"
#include "imaging/recognition_start.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/file_names.h"
#include "platform/message_box.h"  // the MB_ and ID answer codes
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

using namespace nv;

// Takes the radians of atan to the degrees RotatePage works in.
constexpr double kDegreesPerRadian = 57.29577951307855;

// What the imaging library said of a failed read, without its last line end.
std::string ImagingReason() {
  std::string reason = TakeImagingMessages();
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  return reason;
}

// Stops the build when the order of the filter table and the save types drift apart.
static_assert(kImageSaveFilters[0].saveType == kSaveTiffUncompressed &&
              kImageSaveFilters[1].saveType == kSaveTiffPackBits &&
              kImageSaveFilters[2].saveType == kSaveTiffG4 &&
              kImageSaveFilters[3].saveType == kSaveBmp);

// Ends the busy state on every way out of a scope, early returns included. It cannot be copied,
// since a copy would end the state a second time.
class BusyScope {
 public:
  explicit BusyScope(IImageDocUi& ui) : m_ui(ui) { m_ui.BeginBusy(); }
  ~BusyScope() { m_ui.EndBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  IImageDocUi& m_ui;
};

// A record can exist without a block, and the header accessors would then read through null.
bool DocPageHasPixels(const TImage* image) {
  return image && image->dib;
}
bool DocPageIsBilevel(const TImage* image) {
  return DocPageHasPixels(image) && GetImageBitCount(image) == 1;
}

// Goes bit by bit up to the width, so the padding at the end of a row is not counted.
int64_t CountSetPixels(const TImage* image) {
  int64_t set = 0;
  for (int32_t r = 0; r < GetImageHeight(image); ++r) {
    const uint8_t* row = pixels::Row(image, r);
    for (int32_t c = 0; c < GetImageWidth(image); ++c) set += pixels::GetBit(row, c);
  }
  return set;
}

// The text after the last dot of the path; none when the dot is its first
// character.
std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return path.substr(dot + 1);
}

bool IsPdfExtension(const std::string& extension) {
  if (extension.size() != 3) return false;
  std::string lower = extension;
  // Taken as unsigned char because tolower is undefined for negative values, which bytes above 127
  // would be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower == "pdf";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// "page-2.tif", "page-3.tif", ... beside "page.tif": the first name no file
// has yet.
std::string UnusedNameBeside(const std::string& path) {
  const std::string name = nv::ExtractFileName(path);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? ".tif" : name.substr(dot);
  // Keeps the folder: "scans/page.tif" gives the stem "scans/page", and the first name tried is
  // "scans/page-2.tif".
  const std::string stem = path.substr(0, path.size() - name.size()) + WithoutExtension(name);
  for (int n = 2;; ++n) {
    const std::string candidate = stem + "-" + std::to_string(n) + extension;
    // Selects the overload that does not throw. A check that fails counts as no file, so the loop
    // ends with that name.
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

IPropertiesOwner* Options() {
  return GetProgramOptions();
}

// Read when SetUi is given null. Documents that already have their interface do not follow a later
// change.
IImageDocUi* g_defaultUi = nullptr;

}  // namespace

CImageDoc::CImageDoc(IImageDocUi* ui) {
  SetUi(ui);
  // Without program options the members keep their initial values. The destructor writes the same
  // four settings back, so the last document destroyed decides what the next one starts with.
  if (IPropertiesOwner* options = Options()) {
    m_viewMode = options->GetSettingInt(opt::kImageViewValue194);
    m_penWidth = options->GetSettingInt(opt::kImageViewValue195);
    m_penColor = options->GetSettingDword(opt::kImageViewValue197);
    m_selectionMode = options->GetSettingDword(opt::kImageViewRasterOp);
  }
}

CImageDoc::~CImageDoc() {
  if (IPropertiesOwner* options = Options()) {
    options->SetSettingInt(opt::kImageViewValue194, m_viewMode);
    options->SetSettingInt(opt::kImageViewValue195, m_penWidth);
    options->SetSettingDword(opt::kImageViewValue197, m_penColor);
    options->SetSettingDword(opt::kImageViewRasterOp, m_selectionMode);
  }
  DeleteContents();
}

// Falls back from the given interface to the shared default and then to the document's own, so
// m_ui is not null after construction and the other methods use it without a test.
void CImageDoc::SetUi(IImageDocUi* ui) {
  if (!ui) ui = g_defaultUi;
  m_ui = ui ? ui : &m_defaultUi;
}

void CImageDoc::SetDefaultUi(IImageDocUi* ui) {
  g_defaultUi = ui;
}

// ---------------------------------------------------------------------------
// Queries and the page set

TImage* CImageDoc::GetPage(int32_t n) const {
  // Answers null outside the page range. The document keeps ownership, and the pointer is good
  // only until the page is replaced or deleted.
  return n >= 0 && n < m_pageCount ? m_pages[static_cast<size_t>(n)] : nullptr;
}

bool CImageDoc::IsCurrentPageBilevel() const {
  return DocPageIsBilevel(GetCurrentImage());
}

// A document without pages answers true.
bool CImageDoc::AreAllPagesBilevel() const {
  for (int32_t i = 0; i < m_pageCount; ++i)
    if (!DocPageIsBilevel(m_pages[static_cast<size_t>(i)])) return false;
  return true;
}

// Sets the index and nothing else; MovePage is the one that also drops the undo copies and
// redraws.
bool CImageDoc::SetCurrentPage(int32_t n) {
  if (n < 0 || n >= m_pageCount) return false;
  m_currentPage = n;
  return true;
}

void CImageDoc::SetViewMode(int32_t mode) {
  m_viewMode = mode;
  UpdateAllViews(nullptr);
}

// Takes ownership of the image and frees the one it replaces, so pointers to the old page are dead
// afterwards. Handing in the image already held is harmless. The slot is not checked here.
void CImageDoc::SetPage(int32_t slot, TImage* image) {
  TImage*& held = m_pages[static_cast<size_t>(slot)];
  if (held != image) DeleteImage(held);
  held = image;
}

// On success the caller's pointer is set to null, as the document now owns the image. When the
// page is refused the pointer is untouched and the image stays the caller's.
bool CImageDoc::AddPage(TImage** image) {
  if (!image || !*image || m_pageCount >= kMaxPages) return false;
  m_pages[static_cast<size_t>(m_pageCount++)] = std::exchange(*image, nullptr);
  return true;
}

// Stores a copy, so the caller keeps its image. An index equal to the page count appends a page.
// The count changes only after the copy has succeeded.
bool CImageDoc::SetPageImage(int32_t n, const TImage* image) {
  if (n < 0 || n > m_pageCount || n >= kMaxPages || !image) return false;
  TImagePtr copy(AllocImage());
  if (!copy || CopyImage(copy.get(), image) != 0) return false;
  if (n == m_pageCount) ++m_pageCount;
  SetPage(n, copy.release());
  return true;
}

// Turns bilevel pages so that at most half of their pixels are set. It stops with false at the
// first page without pixels; pages before it may already have been turned.
bool CImageDoc::NormalizePages() {
  for (int32_t i = 0; i < m_pageCount; ++i) {
    TImage* page = m_pages[static_cast<size_t>(i)];
    if (!DocPageHasPixels(page)) return false;
    if (!DocPageIsBilevel(page)) continue;
    const int64_t all = int64_t{GetImageWidth(page)} * GetImageHeight(page);
    // Of 100 pixels, 51 set ones turn the page and 50 do not. A turned page is below half, so
    // running this again changes nothing.
    if (2 * CountSetPixels(page) > all) InvertImage(page);
  }
  return true;
}

// OnUpdateCommand disables the opaque and transparent commands unless the page is bilevel, so the
// user could not leave the transparent mode on a gray page.
void CImageDoc::KeepOpaqueForGray() {
  if (!IsCurrentPageBilevel()) m_selectionMode = kOpaque;
}

// ---------------------------------------------------------------------------
// Undo and the floating image

void CImageDoc::DropUndoAndRedo() {
  m_undo.reset();
  m_redo.reset();
}

// Keeps a single step: both older copies go first, even if the new copy then fails. Must run
// before the page is changed, because it copies whatever is current.
bool CImageDoc::SaveUndoImage() {
  DropUndoAndRedo();
  const TImage* page = GetCurrentImage();
  if (!page) return false;
  TImagePtr copy(AllocImage());
  if (!copy || CopyImage(copy.get(), page) != 0) return false;
  m_undo = std::move(copy);
  return true;
}

bool CImageDoc::DropFloatingImage() {
  if (!m_floating) return false;
  m_floating.reset();
  UpdateAllViews(nullptr);
  return true;
}

// Puts a copy of the area into the floating image; the page's own pixels are not changed here.
bool CImageDoc::LiftArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TImage* page = GetCurrentImage();
  if (!page) return false;
  m_floating.reset();
  SaveUndoImage();
  // The view allows a selection one pixel beyond the page.
  left = std::clamp(left, 0, GetImageWidth(page));
  // Clamped from the new left edge so that the width cannot be negative. On a page 100 wide, a
  // left edge of 120 becomes 100 and the right edge follows it, which gives an empty area.
  right = std::clamp(right, left, GetImageWidth(page));
  top = std::clamp(top, 0, GetImageHeight(page));
  bottom = std::clamp(bottom, top, GetImageHeight(page));
  m_floating.reset(CopyImageRect(page, left, top, right - left, bottom - top));
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  return m_floating != nullptr;
}

// A floating image, if there is one, becomes the page and the rectangle only has to be non-empty;
// otherwise the rectangle is cut from the page. The old page stays in place until the new one
// exists.
bool CImageDoc::CropPage(int32_t left, int32_t top, int32_t right, int32_t bottom, bool saveUndo) {
  if (right <= left || bottom <= top || !GetCurrentImage()) return false;
  if (saveUndo && !SaveUndoImage()) return false;
  if (!m_floating) {
    const TImage* page = GetCurrentImage();
    // Done before the width is worked out: a left of -5 and a right of 20 give 20 columns from 0.
    // CopyImageRect cuts what lies past the right and bottom edges.
    left = std::max(left, 0);
    top = std::max(top, 0);
    m_floating.reset(CopyImageRect(page, left, top, right - left, bottom - top));
    if (!m_floating) return false;
  }
  SetPage(m_currentPage, m_floating.release());
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  return true;
}

// Takes ownership of the pasted image at once, so it is freed on failure too. The page is not
// changed; the converted image floats above it, in the page's own format.
bool CImageDoc::PasteImage(TImage* pasted) {
  TImagePtr owned(pasted);
  if (m_floating) DropFloatingImage();
  if (!owned || !GetCurrentImage()) return false;
  m_floating.reset(ConvertToPageFormat(owned.get(), IsCurrentPageBilevel()));
  if (!m_floating) return false;
  m_viewMode = kModeSelection;
  return true;
}

TImage* CImageDoc::CopyArea(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  const TImage* page = GetCurrentImage();
  if (!page || left == right || top == bottom) return nullptr;
  TImagePtr copy(AllocImage());
  if (!copy) return nullptr;
  // The floating image is copied whole, whatever the rectangle says, as long as that is not empty.
  // The caller owns the result.
  if (m_floating) {
    if (CopyImage(copy.get(), m_floating.get()) != 0) return nullptr;
    return copy.release();
  }
  copy.reset(CopyImageRect(page, std::max(left, 0), std::max(top, 0), right - std::max(left, 0),
                           bottom - std::max(top, 0)));
  return DocPageHasPixels(copy.get()) ? copy.release() : nullptr;
}

// Owns the result from the first line, so a refused image is freed. It neither saves an undo copy
// nor redraws; that is left to the caller.
bool CImageDoc::ReplacePage(int32_t slot, TImage* result) {
  TImagePtr owned(result);
  const TImage* old = GetPage(slot);
  if (!owned || !DocPageHasPixels(owned.get()) || !old) return false;
  // Copied as raw header values, which avoids rounding to whole dpi. It has to happen before
  // SetPage, which frees the old page.
  GetImageHeader(owned.get())->biXPelsPerMeter = GetImageHeader(old)->biXPelsPerMeter;
  GetImageHeader(owned.get())->biYPelsPerMeter = GetImageHeader(old)->biYPelsPerMeter;
  SetPage(slot, owned.release());
  return true;
}

bool CImageDoc::Undo() {
  if (!m_undo || !GetCurrentImage()) return false;
  // The page changes hands without being copied: the current one becomes the redo image and the
  // undo image takes its slot. Redo does the reverse, so the two can alternate.
  m_redo.reset(m_pages[static_cast<size_t>(m_currentPage)]);
  m_pages[static_cast<size_t>(m_currentPage)] = m_undo.release();
  UpdateAllViews(nullptr);
  return true;
}

bool CImageDoc::Redo() {
  if (!m_redo || !GetCurrentImage()) return false;
  m_undo.reset(m_pages[static_cast<size_t>(m_currentPage)]);
  m_pages[static_cast<size_t>(m_currentPage)] = m_redo.release();
  UpdateAllViews(nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Page commands

bool CImageDoc::DeletePage() {
  if (m_pageCount <= 1) return false;
  const bool wasLast = m_currentPage == m_pageCount - 1;
  DeleteImage(m_pages[static_cast<size_t>(m_currentPage)]);
  // Closes the gap by moving pointers. With 5 pages and page index 2 deleted, 3 and 4 move to 2
  // and 3, and slot 4 is cleared below; otherwise two slots would own the same image.
  std::move(m_pages.begin() + m_currentPage + 1, m_pages.begin() + m_pageCount,
            m_pages.begin() + m_currentPage);
  m_pages[static_cast<size_t>(--m_pageCount)] = nullptr;
  // Undo writes into the current slot, where the saved copy would now replace a different page.
  DropUndoAndRedo();
  // In all other cases the index stays and shows the page that moved up.
  if (wasLast) m_currentPage = 0;
  ResetTransientViewMode();
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  return true;
}

bool CImageDoc::MovePage(int32_t step) {
  const int32_t target = m_currentPage + step;
  if (target < 0 || target >= m_pageCount) return false;
  BusyScope busy(*m_ui);
  // A floating area is carried over to the new page.
  if (!m_floating) UpdateAllViews(nullptr, kHintCancelSelection);
  DropUndoAndRedo();
  m_currentPage = target;
  KeepOpaqueForGray();
  UpdateAllViews(nullptr);
  return true;
}

// Leaves the deskew and zoom modes for the tool that follows each of them; the other modes stay as
// they are.
void CImageDoc::ResetTransientViewMode() {
  if (m_viewMode == kModeDeskew)
    m_viewMode = kModeSelection;
  else if (m_viewMode == kModeZoom)
    m_viewMode = kModeBrush;
}

bool CImageDoc::InvertPage() {
  TImage* page = GetCurrentImage();
  if (!page) return false;
  BusyScope busy(*m_ui);
  // The page is inverted in place, so the copy has to be made before.
  if (!SaveUndoImage()) return false;
  InvertImage(page);
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  ResetTransientViewMode();
  return true;
}

// Takes degrees. A bilevel page is passed to RotateImage with the angle and any other page with
// its negative. Without expand the page keeps its size: a bilevel one is sheared in place, while
// the others are turned larger and cropped back to the middle.
bool CImageDoc::RotatePage(double angle, bool expand, bool saveUndo) {
  TImage* page = GetCurrentImage();
  if (!page) return false;
  BusyScope busy(*m_ui);
  if (saveUndo && !SaveUndoImage()) return false;
  bool done = true;
  if (DocPageIsBilevel(page)) {
    if (expand) {
      done = RotateImage(page, angle) == 0;
    } else {
      // The shears pull in set bits at the edges: with the paper set they
      // come in as paper.
      InvertImage(page);
      RotateDibByShears(page, -angle, 1);
      InvertImage(page);
    }
  } else if (expand) {
    done = RotateImage(page, -angle) == 0;
  } else {
    // Read before the rotation, which changes the size of this same image.
    const int32_t w0 = GetImageWidth(page), h0 = GetImageHeight(page);
    done = RotateImage(page, -angle) == 0;
    if (done) {
      // Half the growth on each side centres the crop: 100 x 80 grown to 140 x 120 gives an offset
      // of 20 both ways and a crop from 20 to 120 across.
      const int32_t dx = (GetImageWidth(page) - w0) / 2, dy = (GetImageHeight(page) - h0) / 2;
      // Set aside because CropPage would make a floating image the new page instead of cropping.
      // It is put back whether or not the crop succeeds.
      TImage* floating = m_floating.release();
      // No undo copy here: it would replace the copy of the unturned page with the turned one. The
      // page pointer must not be used after this call.
      done = CropPage(dx, dy, dx + w0, dy + h0, false);
      m_floating.reset(floating);
    }
  }
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  return done;
}

void CImageDoc::RotateQuarter(bool left) {
  // A quarter turn by +90 turns the page counter-clockwise (to the left) as
  // it is seen; a bilevel page turns by the angle, any other by its negative.
  const bool bilevel = IsCurrentPageBilevel();
  // The comparison covers four cases: left gives 90 for bilevel and -90 otherwise, and right gives
  // the opposite. RotatePage negates the angle for pages that are not bilevel, so both kinds turn
  // the same way.
  const double angle = left == bilevel ? 90 : -90;
  ResetTransientViewMode();
  RotatePage(angle, true, true);
}

void CImageDoc::RotateAny() {
  double angle = 45.0;
  bool expand = true;
  if (!m_ui->RunRotateDialog(angle, expand)) return;
  // Only whole degrees are used: -12.7 turns by -12, and 0.9 becomes 0 and does nothing.
  const auto whole = static_cast<int32_t>(std::trunc(angle));
  if (whole == 0) return;
  RotatePage(whole, expand, true);
}

bool CImageDoc::DeskewByLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Equal x values would divide by zero below, and equal y values mean there is no slope to
  // correct.
  if (x1 == x2 || y1 == y2) {
    UpdateAllViews(nullptr);
    return false;
  }
  if (!SaveUndoImage()) return false;
  // The order of the two ends does not matter, since swapping them changes both signs. A line from
  // (0, 0) to (100, 10) gives about 5.71 degrees; taking off 360 names the same direction.
  const double theta = std::atan(static_cast<double>(y2 - y1) / (x2 - x1)) * kDegreesPerRadian;
  // The undo copy was made above, so RotatePage is told not to make another.
  const bool done = RotatePage(theta - 360, false, false);
  SetModifiedFlag();
  UpdateAllViews(nullptr);
  return done;
}

// Works on 8-bit pages only. The dialog can return for a preview any number of times; each round
// first puts the gray page back, so a threshold is applied to the original and not to an earlier
// preview.
void CImageDoc::ConvertToBlackAndWhite() {
  TImage* page = GetCurrentImage();
  if (!page || DocPageIsBilevel(page) || GetImageBitCount(page) != 8) return;
  int threshold = ComputeAutoThreshold(page);
  // While a preview shows, the page slot holds the preview and this the page.
  TImagePtr unthresholded;
  auto undoPreview = [&] {
    // SetPage frees the preview in the slot. Without a preview this does nothing, so it can be
    // called on every way out.
    if (unthresholded) SetPage(m_currentPage, unthresholded.release());
  };
  bool previewShown = false;
  for (;;) {
    const int result = m_ui->RunThresholdDialog(threshold, false);
    if (result == kThresholdPreview) {
      undoPreview();
      BusyScope busy(*m_ui);
      TImagePtr preview(AllocImage());
      if (!preview || ThresholdToBilevel(preview.get(), GetCurrentImage(), threshold) != 0) break;
      // The page moves into the holder before the preview takes its slot, so neither image is
      // freed or owned twice.
      unthresholded.reset(m_pages[static_cast<size_t>(m_currentPage)]);
      m_pages[static_cast<size_t>(m_currentPage)] = preview.release();
      previewShown = true;
      UpdateAllViews(nullptr);
      continue;
    }
    // Must come before the undo copy below, which would otherwise save the preview instead of the
    // gray page.
    undoPreview();
    if (result == IDOK) {
      BusyScope busy(*m_ui);
      TImagePtr bilevel(AllocImage());
      if (!bilevel || !SaveUndoImage() ||
          ThresholdToBilevel(bilevel.get(), GetCurrentImage(), threshold) != 0)
        break;
      SetPage(m_currentPage, bilevel.release());
      SetModifiedFlag();
      UpdateAllViews(nullptr);
      ResetTransientViewMode();
    } else if (previewShown) {
      UpdateAllViews(nullptr);
    }
    return;
  }
  // Reached only when an image could not be made; the gray page is put back if a preview still
  // holds its slot.
  undoPreview();
  if (previewShown) UpdateAllViews(nullptr);
}

void CImageDoc::ShowImageInfo() {
  const TImage* page = GetCurrentImage();
  if (!DocPageHasPixels(page)) return;
  TImagePtr thresholded;
  const TImage* thumbnail = page;
  if (!DocPageIsBilevel(page)) {
    thresholded.reset(AllocImage());
    // The thumbnail has to be bilevel, and only 8-bit pages are converted for it; for other depths
    // nothing is shown. The bit count reported below is still that of the page itself.
    if (!thresholded || GetImageBitCount(page) != 8 ||
        ThresholdToBilevel(thresholded.get(), page, ComputeAutoThreshold(page)) != 0)
      return;
    thumbnail = thresholded.get();
  }
  m_ui->ShowImageInfo(GetPathName(), m_currentPage + 1, GetImageBitCount(page), thumbnail);
}

// True means the caller may go on and discard the pages. Answering yes counts only if the save
// succeeds, and cancelling answers false.
bool CImageDoc::SaveModified() {
  if (!IsModified()) return true;
  const std::string text = FormatPercentArgs(LoadResString(IDS_ASK_TO_SAVE), {GetTitle()});
  switch (m_ui->ShowMessage(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return OnFileSave();
    case IDNO: return true;
    default: return false;
  }
}

// Recognition reads pages from a file. Pages changed in the window (or
// never saved) go to a copy under a new name first, so that recognition
// reads what the window shows and the original scan stays as it is.
bool CImageDoc::Recognize() {
  if (IsModified() || GetPathName().empty()) {
    const uint32_t question =
        GetPathName().empty() ? IDS_RECOGNIZE_UNSAVED_PAGES : IDS_RECOGNIZE_CHANGED_PAGES;
    if (m_ui->ShowMessage(FormatPercentArgs(LoadResString(question), {GetTitle()}),
                          MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
      return false;
    // A scan never saved is proposed under its own name; a changed file
    // under a new one beside it.
    if (!DoSave({}, true, GetPathName().empty() ? GetTitle() : UnusedNameBeside(GetPathName())))
      return false;
  }
  // The path is read after DoSave, which has made the new file the document's own. The scope
  // object lives until RunRecognize returns.
  const CRecognitionStartScope start(GetPathName());
  m_ui->RunRecognize();
  return true;
}

// False means the id belongs to someone else. A disabled command answers true, so it is used up
// without effect. Asking OnUpdateCommand first keeps what the menu shows and what runs in step.
bool CImageDoc::OnCommand(uint32_t id) {
  namespace cmd = imagecmd;
  bool enabled = false, checked = false;
  if (!OnUpdateCommand(id, enabled, checked)) return false;
  if (!enabled) return true;
  if (id >= cmd::kViewModeFirst && id <= cmd::kViewModeLast) {
    SetViewMode(static_cast<int32_t>(id - cmd::kViewModeFirst));
    return true;
  }
  if (id >= cmd::kPenWidthFirst && id <= cmd::kPenWidthLast) {
    m_penWidth = kPenWidths[id - cmd::kPenWidthFirst];
    ResetTransientViewMode();
    return true;
  }
  switch (id) {
    case cmd::kDeletePage: DeletePage(); break;
    case cmd::kNextPage: MovePage(1); break;
    case cmd::kPreviousPage: MovePage(-1); break;
    case cmd::kUndo: Undo(); break;
    case cmd::kRedo: Redo(); break;
    case cmd::kInvert: InvertPage(); break;
    case cmd::kRotateLeft: RotateQuarter(true); break;
    case cmd::kRotateRight: RotateQuarter(false); break;
    case cmd::kRotateAny: RotateAny(); break;
    case cmd::kConvertToBw: ConvertToBlackAndWhite(); break;
    case cmd::kImageInfo: ShowImageInfo(); break;
    case cmd::kRecognize: Recognize(); break;
    case cmd::kOpaque:
      m_selectionMode = kOpaque;
      UpdateAllViews(nullptr);
      break;
    case cmd::kTransparent:
      m_selectionMode = kTransparent;
      UpdateAllViews(nullptr);
      break;
    case cmd::kPenBlack: m_penColor = 0, ResetTransientViewMode(); break;
    case cmd::kPenWhite: m_penColor = 0xFFFFFF, ResetTransientViewMode(); break;
    // Flips every colour bit, so black 0 becomes white 0xFFFFFF and the next toggle brings it
    // back.
    case cmd::kPenToggle: m_penColor ^= 0xFFFFFF, ResetTransientViewMode(); break;
    default: return false;
  }
  return true;
}

// Answers false for ids the document does not handle. OnCommand gives up on those, so a new
// command needs a case here as well as there.
bool CImageDoc::OnUpdateCommand(uint32_t id, bool& enabled, bool& checked) const {
  namespace cmd = imagecmd;
  checked = false;
  enabled = true;
  const bool noFloating = !m_floating;
  if (id >= cmd::kViewModeFirst && id <= cmd::kViewModeLast) {
    checked = m_viewMode == static_cast<int32_t>(id - cmd::kViewModeFirst);
    return true;
  }
  if (id >= cmd::kPenWidthFirst && id <= cmd::kPenWidthLast) {
    checked = m_penWidth == kPenWidths[id - cmd::kPenWidthFirst];
    return true;
  }
  switch (id) {
    case cmd::kDeletePage: enabled = m_pageCount > 1; break;
    case cmd::kNextPage: enabled = m_currentPage + 1 < m_pageCount; break;
    case cmd::kPreviousPage: enabled = m_currentPage > 0; break;
    case cmd::kUndo: enabled = m_undo != nullptr; break;
    case cmd::kRedo: enabled = m_redo != nullptr; break;
    // These change the whole page, so they wait until no image is floating over it.
    case cmd::kInvert:
    case cmd::kRotateLeft:
    case cmd::kRotateRight:
    case cmd::kRotateAny: enabled = noFloating; break;
    case cmd::kConvertToBw: enabled = !IsCurrentPageBilevel(); break;
    case cmd::kImageInfo:
    case cmd::kRecognize: break;
    case cmd::kOpaque:
      enabled = IsCurrentPageBilevel();
      checked = m_selectionMode == kOpaque;
      break;
    case cmd::kTransparent:
      enabled = IsCurrentPageBilevel();
      checked = m_selectionMode == kTransparent;
      break;
    case cmd::kPenBlack: checked = m_penColor == 0; break;
    case cmd::kPenWhite: checked = m_penColor == 0xFFFFFF; break;
    case cmd::kPenToggle: checked = m_penColor != 0; break;
    default: return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Files

void CImageDoc::DeleteContents() {
  // Goes through every slot and clears it, so a second call deletes nothing twice. The path,
  // modified flag and save type are left to the caller.
  for (TImage*& page : m_pages) {
    DeleteImage(page);
    page = nullptr;
  }
  m_floating.reset();
  DropUndoAndRedo();
  m_pageCount = 0;
  m_currentPage = 0;
  m_pagesLeftOut = 0;
}

bool CImageDoc::OnNewDocument() {
  DeleteContents();
  return CDocument::OnNewDocument();
}

// Answers false even when the conversion works, because this document does not take the file: the
// TIFF made beside it, "scan.tif" for "scan.pdf", is opened through the UI instead.
bool CImageDoc::OpenPdf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string target = path.substr(0, dot + 1) + "tif";
  if (m_ui->ConvertPdfToTiff(path, target)) m_ui->OpenDocumentFile(target);
  return false;
}

bool CImageDoc::OnOpenDocument(const std::string& path) {
  // Comes before DeleteContents, so opening a PDF leaves the pages of this document alone.
  if (IsPdfExtension(ExtensionOf(path))) return OpenPdf(path);
  DeleteContents();
  // The pages the document holds are decoded one by one; those beyond are
  // only counted.
  ClearImagingMessages();
  int code = kLoadCodeBmp;
  int32_t total = 0;
  std::vector<uint8_t> bytes;
  bool ok = ReadPageImageFile(path, bytes, "OpenImageFile");
  bool otherKind = false;
  // The total is still 0 on the first pass, so the bound is raised to 1 and page 0 is tried. The
  // reader then supplies the total, and the bound becomes that number or kMaxPages, whichever is
  // smaller.
  for (int32_t i = 0; ok && i < std::max(std::min(total, kMaxPages), 1); ++i) {
    int pageCode = kLoadCodeBmp;
    TImage* page = ReadImagePage(bytes.data(), bytes.size(), i, false, 0, &pageCode, &total);
    // The first page decides the code, which later serves as the save type. A later page replaces
    // it only when it is of another kind.
    if (i == 0 || pageCode == kLoadCodeOtherKind) code = pageCode;
    // Only black-and-white and gray pages are shown and edited.
    const int type = GetImageType(page);
    otherKind = code == kLoadCodeOtherKind || (page && type != kImageBilevel && type != kImageGray);
    ok = page && !otherKind;
    if (ok) {
      CopyWholeDpi(page, page);  // the document keeps whole dpi
      m_pages[static_cast<size_t>(m_pageCount++)] = page;
    } else
      DeleteImage(page);
  }
  // Lets a plain save write the kind of file that was read. CheckSaveType deals with a code that
  // is not a save type.
  m_saveType = code;
  if (!ok) {
    // One bad page refuses the whole file: the pages already decoded are dropped too.
    DeleteContents();
    // A file of another kind of image is told so; any other is told what
    // is wrong with it.
    std::string message;
    if (code == kLoadCodeCompressedBmp)
      message = LoadResString(IDS_IMAGE_COMPRESSED_BMP);
    else if (otherKind)
      message = LoadResString(IDS_IMAGE_OPEN_FAILED);
    else
      message = FormatPercentArgs(LoadResString(IDS_CANNOT_READ_IMAGE), {path, ImagingReason()});
    m_ui->ShowMessage(message, MB_ICONWARNING);
    return false;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  m_pagesLeftOut = std::max(total - kMaxPages, 0);
  if (m_pagesLeftOut > 0) {
    char text[512];
    std::snprintf(text, sizeof text, LoadResString(IDS_IMAGE_PAGES_LEFT_OUT).c_str(), total);
    m_ui->ShowMessage(text, MB_ICONWARNING);
  }
  KeepOpaqueForGray();
  return true;
}

// Tells whether the current save type can hold the pages. With reset it first picks one by page
// count alone, so several gray pages can still fail the test that follows.
bool CImageDoc::CheckSaveType(bool reset, bool report) {
  if (reset) m_saveType = m_pageCount <= 1 ? kSaveTiffPackBits : kSaveTiffG4;
  uint32_t refusal = 0;
  switch (m_saveType) {
    case kSaveTiffUncompressed:
    case kSaveTiffPackBits: return true;
    case kSaveTiffG4:
      if (AreAllPagesBilevel()) return true;
      refusal = IDS_IMAGE_GRAY_NOT_G4;
      break;
    case kSaveBmp:
      if (m_pageCount == 1) return true;
      refusal = IDS_IMAGE_MULTIPAGE_NOT_BMP;
      break;
    default:
      // An unknown type is replaced by one that fits, but the answer is still false, so DoSave
      // opens the dialog with the new type selected.
      m_saveType = m_pageCount > 1 && AreAllPagesBilevel() ? kSaveTiffG4 : kSaveTiffPackBits;
      return false;
  }
  if (report) m_ui->ShowMessage(LoadResString(refusal), MB_OK);
  return false;
}

// The name comes in as a proposal and is replaced only when the dialog is confirmed. The extension
// is taken off first because the chosen filter supplies its own.
bool CImageDoc::RunSaveAsDialog(std::string& name, bool replace) {
  std::string proposed = WithoutExtension(nv::ExtractFileName(name.empty() ? GetPathName() : name));
  if (replace && proposed.empty()) proposed = GetTitle();
  // A proposal with its folder stays there; otherwise the last folder used.
  std::string folder = FolderOf(name);
  if (IPropertiesOwner* options = Options(); options && folder.empty())
    folder = options->GetSettingString(opt::kLastPageImagePath);
  // A stored folder that reads "error" counts as none, and the name is then proposed without a
  // folder.
  if (!folder.empty() && folder != "error") proposed = folder + "/" + proposed;
  auto entryOf = [](int32_t saveType) {
    const auto* entry =
        std::find_if(kImageSaveFilters.begin(), kImageSaveFilters.end(),
                     [&](const TImageSaveFilter& e) { return e.saveType == saveType; });
    // An unlisted save type gets the default filter, so the result can be used without a test.
    return entry == kImageSaveFilters.end() ? &kImageSaveFilters[kDefaultSaveFilter] : entry;
  };
  int32_t saveType = entryOf(m_saveType)->saveType;
  if (!m_ui->RunSaveAsDialog(proposed, saveType)) return false;
  const TImageSaveFilter* entry = entryOf(saveType);
  if (IPropertiesOwner* options = Options())
    options->SetSettingString(opt::kLastPageImagePath, FolderOf(proposed));
  m_saveType = entry->saveType;
  const std::string file = nv::ExtractFileName(proposed);
  const size_t dot = file.rfind('.');
  // Only the file part is searched for a dot, so folder names stay whole. A name typed as "a.bmp"
  // under a filter for ".tif" becomes "a.tif".
  name = proposed.substr(0, proposed.size() - file.size()) +
         (dot == std::string::npos ? file : file.substr(0, dot)) + entry->extension;
  return true;
}

// An empty path always asks for a name; a given path asks only when the save type cannot hold the
// pages. With replace the document takes the new name, otherwise it keeps its old one.
bool CImageDoc::DoSave(const std::string& path, bool replace, const std::string& proposal) {
  if (!GetCurrentImage()) return false;
  std::string name = path.empty() ? proposal : path;
  bool ask = false;
  if (path.empty()) {
    CheckSaveType(true, false);
    ask = true;
  } else {
    ask = !CheckSaveType(false, true);
  }
  // Repeats until the chosen type fits the pages or the user cancels. CheckSaveType says why a
  // type was refused before the dialog returns.
  while (ask) {
    if (!RunSaveAsDialog(name, replace)) return false;
    ask = !CheckSaveType(false, true);
  }
  if (!OnSaveDocument(name)) {
    m_ui->ShowMessage(LoadResString(IDS_FILE_SAVE_FAILED), MB_ICONWARNING);
    return false;
  }
  if (replace) {
    SetPathName(name);
    // The document now stands for the file just written, which has exactly the pages it holds.
    m_pagesLeftOut = 0;
  }
  return true;
}

bool CImageDoc::OnSaveDocument(const std::string& path) {
  // The modified flag is cleared only after a successful write, so after a failure SaveModified
  // still asks.
  if (SaveImages(path, m_pages.data(), m_pageCount, m_saveType) != 0) return false;
  SetModifiedFlag(false);
  return true;
}
