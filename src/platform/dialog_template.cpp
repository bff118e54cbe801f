/*
 * Turns the tab-separated text of a dialog template into a TDialogTemplate and keeps loaded
 * templates for the life of the process. LoadDialogTemplate reads the file named after the id,
 * passes its bytes to ParseDialogTemplate and caches the result once the id inside agrees. The
 * parser walks over views into the caller's text, and item lines other than the dialog and font
 * lines go to ParseControl. Failures come back as false or null with a reason; for a bad line the
 * parser puts the line number in front and the loader the file path.
 */
#include "platform/dialog_template.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// Templates are small; anything larger is not one.
constexpr size_t kMaxTemplateBytes = 256 * 1024;

// The array size is written out, so raise it with each new entry. Were it larger than the list,
// the spare entries would have empty names, and a line starting with a tab would match one of
// them.
constexpr std::array<std::pair<std::string_view, DialogControlKind>, 17> kKinds = {{
    {"button", DialogControlKind::kButton},
    {"defbutton", DialogControlKind::kDefaultButton},
    {"ltext", DialogControlKind::kLeftText},
    {"ctext", DialogControlKind::kCentredText},
    {"rtext", DialogControlKind::kRightText},
    {"icon", DialogControlKind::kIcon},
    {"checkbox", DialogControlKind::kCheckBox},
    {"radio", DialogControlKind::kRadioButton},
    {"groupbox", DialogControlKind::kGroupBox},
    {"progress", DialogControlKind::kProgressBar},
    {"edit", DialogControlKind::kEdit},
    {"listbox", DialogControlKind::kListBox},
    {"combobox", DialogControlKind::kComboBox},
    {"spin", DialogControlKind::kSpin},
    {"listview", DialogControlKind::kListView},
    {"scrollbar", DialogControlKind::kScrollBar},
    {"custom", DialogControlKind::kCustom},
}};

// ParseFlags ORs these values together, so a new word needs a bit of its own as well as a larger
// array size.
constexpr std::array<std::pair<std::string_view, unsigned>, 6> kFlags = {{
    {"hidden", kControlHidden},
    {"disabled", kControlDisabled},
    {"group", kControlGroup},
    {"multiline", kControlMultiline},
    {"smooth", kControlSmooth},
    {"vertical", kControlVertical},
}};

// Returns at least one field, so callers may read fields[0] unchecked. Empty fields are kept:
// "a,,b" gives "a", "" and "b". The views point into the caller's buffer, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// The whole field must be the number: from_chars stops at the first foreign character, so "12px"
// fails the end check. A minus sign is accepted; a plus sign, spaces and values beyond int are
// not.
bool ToInt(std::string_view field, int& value) {
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

bool ParseFlags(std::string_view field, unsigned& flags) {
  flags = 0;
  // Splitting an empty field would give one empty word, which matches no flag, so this case has to
  // return first. "hidden,group" gives 0x1 | 0x4 = 0x5.
  if (field.empty()) return true;
  for (std::string_view word : SplitFields(field, ',')) {
    auto it = std::find_if(kFlags.begin(), kFlags.end(),
                           [&](const auto& entry) { return entry.first == word; });
    if (it == kFlags.end()) return false;
    flags |= it->second;
  }
  return true;
}

// A control line; the reason in `why` when it is malformed.
bool ParseControl(const std::vector<std::string_view>& fields, TDialogControl& control,
                  std::string& why) {
  auto kind = std::find_if(kKinds.begin(), kKinds.end(),
                           [&](const auto& entry) { return entry.first == fields[0]; });
  if (kind == kKinds.end()) {
    why = "unknown item \"" + std::string(fields[0]) + "\"";
    return false;
  }
  int x, y, w, h;
  // The count is tested first because the indexes after it rely on at least six fields. Flags are
  // the eighth field, so an item with flags but no text still needs the empty text field between
  // its tabs.
  if (fields.size() < 6 || fields.size() > 8 || !ToInt(fields[1], control.id) ||
      !ToInt(fields[2], x) || !ToInt(fields[3], y) || !ToInt(fields[4], w) ||
      !ToInt(fields[5], h) || w < 0 || h < 0) {
    why = "expected <kind> <id> <x> <y> <width> <height> [<text> [<flags>]]";
    return false;
  }
  control.kind = kind->second;
  // The file gives a size, the rectangle holds edges: 10, 20, 50, 14 becomes {10, 20, 60, 34}.
  control.rect = {x, y, x + w, y + h};
  if (fields.size() > 6) control.text = UnescapeResourceText(fields[6]);
  if (fields.size() > 7 && !ParseFlags(fields[7], control.flags)) {
    why = "unknown flag in \"" + std::string(fields[7]) + "\"";
    return false;
  }
  return true;
}

}  // namespace

// The result points into `controls`, so it holds good until that vector changes.
const TDialogControl* TDialogTemplate::Find(int controlId) const {
  for (const TDialogControl& control : controls)
    if (control.id == controlId) return &control;
  return nullptr;
}

bool ParseDialogTemplate(std::string_view text, TDialogTemplate& out, std::string* error) {
  // Starting from the defaults lets a template without a font line keep the default font. After a
  // failure `out` holds whatever was read before the bad line.
  out = TDialogTemplate();
  bool haveHeader = false;
  size_t lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  for (std::string_view line : SplitFields(text, '\n')) {
    // Counted before blank and comment lines are skipped, so the number matches the one an editor
    // shows.
    ++lineNo;
    // Files with CR LF line ends would otherwise carry the CR in their last field, where it breaks
    // a number or a flag word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = SplitFields(line, '\t');
    if (fields[0] == "dialog") {
      int id, w, h;
      // Exactly five fields: the caption may be empty, but its tab must be there. Refusing a
      // negative id keeps the cast to uint32_t exact.
      if (haveHeader || fields.size() != 5 || !ToInt(fields[1], id) || id < 0 ||
          !ToInt(fields[2], w) || !ToInt(fields[3], h) || w <= 0 || h <= 0)
        return fail("expected one line dialog <id> <width> <height> <caption>");
      out.id = static_cast<uint32_t>(id);
      out.size = {w, h};
      out.caption = UnescapeResourceText(fields[4]);
      haveHeader = true;
    } else if (fields[0] == "font") {
      if (fields.size() != 3 || !ToInt(fields[1], out.fontPoints) || out.fontPoints <= 0 ||
          fields[2].empty())
        return fail("expected font <points> <face>");
      out.fontFace = std::string(fields[2]);
    } else {
      TDialogControl control;
      std::string why;
      if (!ParseControl(fields, control, why)) return fail(why);
      out.controls.push_back(std::move(control));
    }
  }
  // The dialog line may stand anywhere among the items, so its absence shows only at the end.
  if (!haveHeader) {
    if (error) *error = "no dialog line";
    return false;
  }
  return true;
}

const TDialogTemplate* LoadDialogTemplate(uint32_t id, std::string* error) {
  static std::mutex mutex;
  // Entries are neither replaced nor erased, which keeps the returned pointers good until the
  // statics are destroyed. The lock is held through reading and parsing, so two threads asking for
  // one id load it once.
  static std::map<uint32_t, std::unique_ptr<const TDialogTemplate>> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(id); it != loaded.end()) return it->second.get();
  const std::filesystem::path file = ResourceFolder() / "dialogs" / (std::to_string(id) + ".dlg");
  std::vector<uint8_t> bytes;
  std::string why;
  // A failure is not remembered: the next call for this id tries the file again.
  if (!ReadWholeFile(file, bytes, kMaxTemplateBytes, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  auto dialog = std::make_unique<TDialogTemplate>();
  if (!ParseDialogTemplate(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *dialog,
          &why)) {
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  }
  if (dialog->id != id) {
    if (error) *error = file.string() + ": the file holds dialog " + std::to_string(dialog->id);
    return nullptr;
  }
  auto& slot = loaded[id];
  slot = std::move(dialog);
  return slot.get();
}

}  // namespace nv
