/*
 * Parses line-based text resources for menus, tool bars, accelerators and command icons, and
 * caches the loaded ones for the life of the process. One line reader splits the text into fields
 * and adds line numbers to errors, while each parser supplies a callback that checks the fields
 * and fills its result. The loaders read a file, run the parser and store the result under a
 * mutex. What they return is const and stays in place, so callers may keep it without owning it.
 */
#include "platform/command_resources.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"

namespace nv {
namespace {

constexpr size_t kMaxCommandResourceBytes = 256 * 1024;

// Yields at least one field, so parsers may read f[0] without a size check. Neighbouring tabs give
// empty fields, and the views point into the caller's text.
std::vector<std::string_view> CommandResourceFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

// The whole field must be decimal digits that fit 32 bits, so "12x", " 12" and "-1" fail. Use out
// only after true: "12x" leaves 12 in it.
bool ParseId(std::string_view field, uint32_t& out) {
  if (field.empty()) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
  return ec == std::errc() && end == field.data() + field.size();
}

// Calls `onLine` with the fields of each line that is not blank or a
// comment; stops at its first false and reports the line number.
template <class OnLine>
bool ForEachResourceLine(std::string_view text, std::string* error, OnLine onLine) {
  int lineNumber = 0;
  size_t start = 0;
  // With <=, a text that ends in '\n' has one more, empty line, which is skipped below. Setting
  // start to end + 1 after the last line moves it past size() and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // one in a text editor.
    ++lineNumber;
    start = end + 1;
    // Only a '#' in the first column starts a comment, and a line of spaces is not blank; it
    // reaches the parser.
    if (line.empty() || line.front() == '#') continue;
    std::string why;
    if (!onLine(CommandResourceFields(line), why)) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  return true;
}

// Each template type has its own mutex and cache. The key is the id alone, so one type must be
// used with a single folder and extension.
template <class Template, class Parse>
const Template* LoadCommandResource(const char* folder, const char* extension, uint32_t id,
                                    std::string* error, Parse parse) {
  static std::mutex mutex;
  static std::map<uint32_t, std::unique_ptr<const Template>> loaded;
  // Held while the file is read and parsed, so two threads asking for the same id do not both load
  // it.
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(id); it != loaded.end()) return it->second.get();
  const std::filesystem::path file = ResourceFolder() / folder / (std::to_string(id) + extension);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(file, bytes, kMaxCommandResourceBytes, &why)) {
    // Failures are not cached; the next call for this id tries the file again.
    if (error) *error = why;
    return nullptr;
  }
  auto parsed = std::make_unique<Template>();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!parse(text, *parsed, &why)) {
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  }
  // The id in the header must match the file name, so a menu copied to 200.mnu that still says
  // "menu 100" is refused.
  if (parsed->id != id) {
    if (error) *error = file.string() + ": the file holds resource " + std::to_string(parsed->id);
    return nullptr;
  }
  // The slot is created only after every check has passed, so no null entry can be found later.
  // Entries are not removed, which keeps the returned pointer valid.
  auto& slot = loaded[id];
  slot = std::move(parsed);
  return slot.get();
}

}  // namespace

const TMenuItem* TMenuItem::FindCommand(uint32_t id) const {
  for (const TMenuItem& item : items) {
    // The kind test matters because parsed separators and popups keep command 0 and would
    // otherwise match a search for 0.
    if (item.kind == kCommand && item.command == id) return &item;
    if (item.kind == kPopup)
      if (const TMenuItem* found = item.FindCommand(id)) return found;
  }
  return nullptr;
}

// Searches in the same order as FindCommand but returns the parent; for a top-level item that is
// the item the search was started on.
const TMenuItem* TMenuItem::FindPopupContaining(uint32_t id) const {
  for (const TMenuItem& item : items) {
    if (item.kind == kCommand && item.command == id) return this;
    if (item.kind == kPopup)
      if (const TMenuItem* found = item.FindPopupContaining(id)) return found;
  }
  return nullptr;
}

// Nesting is tracked in a stack of pointers to the open popups, with the root at the bottom. On
// failure out may hold the entries read so far.
bool ParseMenuTemplate(std::string_view text, TMenuTemplate& out, std::string* error) {
  out = {};
  out.root.kind = TMenuItem::kPopup;
  std::vector<TMenuItem*> open;
  bool headerSeen = false;
  const bool ok = ForEachResourceLine(text, error, [&](const auto& f, std::string& why) {
    if (!headerSeen) {
      headerSeen = true;
      if (f[0] != "menu" || f.size() < 2 || !ParseId(f[1], out.id)) {
        why = "expected: menu <id>";
        return false;
      }
      open.push_back(&out.root);
      return true;
    }
    if (f[0] == "end") {
      // The root is not closed by "end", so at least one popup must be open above it.
      if (open.size() < 2) {
        why = "end without popup";
        return false;
      }
      open.pop_back();
      return true;
    }
    // Starts as a command, which is why the "item" branch sets no kind.
    TMenuItem item;
    if (f[0] == "separator") {
      item.kind = TMenuItem::kSeparator;
    } else if (f[0] == "popup" && f.size() >= 2) {
      item.kind = TMenuItem::kPopup;
      item.text = UnescapeResourceText(f[1]);
    } else if (f[0] == "item" && f.size() >= 3 && ParseId(f[1], item.command)) {
      item.text = UnescapeResourceText(f[2]);
    } else {
      why = "unknown or incomplete entry \"" + std::string(f[0]) + "\"";
      return false;
    }
    open.back()->items.push_back(std::move(item));
    // The pointer must be to the stored element, not to the local item. It stays valid while the
    // popup is open, because new items go only into the innermost popup and the vector that holds
    // this one does not grow until its "end".
    if (open.back()->items.back().kind == TMenuItem::kPopup)
      open.push_back(&open.back()->items.back());
    return true;
  });
  if (!ok) return false;
  // Only the root may be left on the stack. A larger stack means an unclosed popup, and no header
  // means the text held nothing but blank lines and comments.
  if (!headerSeen || open.size() != 1) {
    if (error) *error = headerSeen ? "popup without end" : "empty menu";
    return false;
  }
  return true;
}

bool ParseToolBarTemplate(std::string_view text, TToolBarTemplate& out, std::string* error) {
  out = {};
  bool headerSeen = false;
  const bool ok = ForEachResourceLine(text, error, [&](const auto& f, std::string& why) {
    if (!headerSeen) {
      headerSeen = true;
      if (f[0] != "toolbar" || f.size() < 3 || !ParseId(f[1], out.id) ||
          !ParseId(f[2], out.title)) {
        why = "expected: toolbar <id> <title string id>";
        return false;
      }
      return true;
    }
    TToolBarButton button;
    if (f[0] == "separator") {
      // A separator is the default button with command 0, which is why a real button with command
      // 0 is refused below.
      out.buttons.push_back(button);
      return true;
    }
    if (f[0] == "button" && f.size() >= 3 && ParseId(f[1], button.command) &&
        ParseId(f[2], button.bitmap) && button.command != 0) {
      out.buttons.push_back(button);
      return true;
    }
    why = "expected: button <command> <bitmap> or separator";
    return false;
  });
  if (ok && !headerSeen) {
    if (error) *error = "empty tool bar";
    return false;
  }
  return ok;
}

bool ParseAcceleratorTable(std::string_view text, TAcceleratorTable& out, std::string* error) {
  out = {};
  bool headerSeen = false;
  const bool ok = ForEachResourceLine(text, error, [&](const auto& f, std::string& why) {
    if (!headerSeen) {
      headerSeen = true;
      if (f[0] != "accelerators" || f.size() < 2 || !ParseId(f[1], out.id)) {
        why = "expected: accelerators <id>";
        return false;
      }
      return true;
    }
    TAccelerator key;
    if (f[0] == "key" && f.size() >= 3 && !f[1].empty() && ParseId(f[2], key.command)) {
      // The key text is stored as written; only an empty one is refused here.
      key.keys = std::string(f[1]);
      out.keys.push_back(std::move(key));
      return true;
    }
    why = "expected: key <keys> <command>";
    return false;
  });
  if (ok && !headerSeen) {
    if (error) *error = "empty accelerator table";
    return false;
  }
  return ok;
}

// Splits at the first newline only, so later ones stay in the tool tip. "Open\nOpen file" gives
// "Open" and "Open file".
TCommandText SplitCommandText(std::string_view text) {
  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return {std::string(text), std::string(text)};
  return {std::string(text.substr(0, newline)), std::string(text.substr(newline + 1))};
}

TCommandText LoadCommandText(uint32_t command) {
  return SplitCommandText(LoadResString(command));
}

bool ParseCommandIconTable(std::string_view text, TCommandIconTable& out, std::string* error) {
  out.clear();
  return ForEachResourceLine(text, error, [&](const auto& f, std::string& why) {
    uint32_t command = 0;
    // There is no header line, and exactly two fields are required, so a stray extra tab is an
    // error.
    if (f.size() != 2 || !ParseId(f[0], command) || command == 0 || f[1].empty()) {
      why = "expected: <command> <icon>";
      return false;
    }
    // emplace does not overwrite, so a second line for the same command is reported and does not
    // replace the first icon.
    if (!out.emplace(command, std::string(f[1])).second) {
      why = "command " + std::to_string(command) + " has two icons";
      return false;
    }
    return true;
  });
}

const TMenuTemplate* LoadMenuTemplate(uint32_t id, std::string* error) {
  return LoadCommandResource<TMenuTemplate>("menus", ".mnu", id, error, ParseMenuTemplate);
}

const TToolBarTemplate* LoadToolBarTemplate(uint32_t id, std::string* error) {
  return LoadCommandResource<TToolBarTemplate>("toolbars", ".tbr", id, error, ParseToolBarTemplate);
}

const TAcceleratorTable* LoadAcceleratorTable(uint32_t id, std::string* error) {
  return LoadCommandResource<TAcceleratorTable>("accelerators", ".acc", id, error,
                                                ParseAcceleratorTable);
}

// Unlike the templates, a failure is kept too: an empty table is stored, the file is not tried
// again, and later calls report the same error text.
const TCommandIconTable& LoadCommandIconTable(std::string* error) {
  static std::mutex mutex;
  static std::unique_ptr<const TCommandIconTable> loaded;
  static std::string loadError;
  std::lock_guard lock(mutex);
  if (!loaded) {
    auto table = std::make_unique<TCommandIconTable>();
    const std::filesystem::path file = ResourceFolder() / "icons" / "commands.txt";
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes, kMaxCommandResourceBytes, &loadError)) {
      table->clear();
    } else if (const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                           bytes.size());
               !ParseCommandIconTable(text, *table, &loadError)) {
      loadError = file.string() + ": " + loadError;
      // Drops the entries parsed before the bad line, so callers get the full table or an empty
      // one.
      table->clear();
    }
    loaded = std::move(table);
  }
  if (error) *error = loadError;
  return *loaded;
}

}  // namespace nv
