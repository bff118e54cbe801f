/*
 * Drives a scanner through SANE, from starting the library to writing the scanned pages as TIFF. A
 * session brackets the library's init and exit, and a device opened under it must be gone before
 * the session ends, since sane_exit invalidates open handles. Options are looked up by name for
 * each access, so no descriptor outlives a call that may reload them. ApplyScanSettings prepares
 * the device, ScanPage gathers the frames of one page into an image, and ScanSourcePages repeats
 * that and thresholds gray results. Failed library calls that matter to the caller leave step,
 * status and reason in the device's last error, which ScanPage clears when it starts.
 */
#include "imaging/sane_scanner.h"

#include <sane/sane.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"

namespace nv {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr const char* kFrameOptions[] = {"tl-x", "tl-y", "br-x", "br-y"};

SANE_Handle Handle(void* handle) {
  return static_cast<SANE_Handle>(handle);
}

// The option of that name (null when the device has none) and its index.
const SANE_Option_Descriptor* Describe(void* device, const std::string& name, int* index) {
  *index = -1;
  if (!device) return nullptr;
  // Option 0 holds the number of options, itself included, so the named ones run from 1 to count -
  // 1.
  SANE_Int count = 0;
  if (sane_control_option(Handle(device), 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
      SANE_STATUS_GOOD)
    return nullptr;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(Handle(device), i);
    // Descriptors may come without a name, as group headings do, so the pointer is tested before
    // the comparison.
    if (option && option->name && name == option->name) {
      *index = i;
      return option;
    }
  }
  return nullptr;
}

// Fixed-point words carry 16 fraction bits: the word 98304 becomes 1.5 for a fixed option, but
// stays 98304 for an integer one.
double WordValue(const SANE_Option_Descriptor& option, SANE_Word word) {
  return option.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// Numbers, and the switches (0 or 1) among them.
bool IsNumeric(const SANE_Option_Descriptor& option) {
  // The size test admits single values only. Callers hand the library the address of one
  // SANE_Word, which an array option such as a gamma table would overrun.
  return (option.type == SANE_TYPE_INT || option.type == SANE_TYPE_FIXED ||
          option.type == SANE_TYPE_BOOL) &&
         option.size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

// The pixels of one frame, rows of bytesPerLine bytes.
struct TFrame {
  SANE_Parameters parameters{};
  std::vector<uint8_t> data;
  // Counts complete rows from the bytes that arrived, not from the announced line count: 1000
  // bytes at 300 per line give 3, and the partial fourth row is dropped.
  int32_t Lines() const {
    return parameters.bytes_per_line > 0
               ? static_cast<int32_t>(data.size() / static_cast<size_t>(parameters.bytes_per_line))
               : 0;
  }
};

// A sample of 8 or 16 bits (host order) as 8 bits.
uint8_t Sample8(const uint8_t* row, int32_t index, int depth) {
  if (depth == 16) {
    uint16_t value = 0;
    // Copied bytewise because the row is a plain byte buffer with no promise of 16-bit alignment.
    std::memcpy(&value, row + 2 * static_cast<size_t>(index), 2);
    // The high byte is kept without rounding, so 0x12FF becomes 0x12.
    return static_cast<uint8_t>(value >> 8);
  }
  return row[index];
}

// The weights add up to 1000, so white (255, 255, 255) stays 255 and the result fits a byte. Pure
// red gives 299 * 255 / 1000 = 76.
uint8_t Luminance(int r, int g, int b) {
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
}

}  // namespace

// The temporary session starts the library and shuts it down again before this returns. Call it
// while no other session is in use, because its sane_exit ends the library for the whole process.
bool IsScannerLibraryPresent() {
  return CScannerSession().IsReady();
}

CScannerSession::CScannerSession() {
  SANE_Int version = 0;
  m_ready = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

CScannerSession::~CScannerSession() {
  // Only a successful sane_init is paired with sane_exit.
  if (m_ready) sane_exit();
}

std::vector<TScanDevice> CScannerSession::ListDevices() const {
  std::vector<TScanDevice> devices;
  const SANE_Device** list = nullptr;
  // SANE_FALSE asks for network devices as well as local ones. The returned list belongs to the
  // library and lasts until the next such call or sane_exit, so its texts are copied into strings
  // below.
  if (!m_ready || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return devices;
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  for (const SANE_Device** device = list; *device; ++device)
    devices.push_back({text((*device)->name), text((*device)->vendor), text((*device)->model),
                       text((*device)->type)});
  return devices;
}

// A session that is not ready leaves the handle null and the last error blank; a refused open
// leaves the handle null with the error filled in.
CScanDevice::CScanDevice(const CScannerSession& session, const std::string& name) {
  if (!session.IsReady()) return;
  SANE_Handle handle = nullptr;
  if (const SANE_Status status = sane_open(name.c_str(), &handle); status != SANE_STATUS_GOOD)
    Fail("sane_open", status);
  else
    m_handle = handle;
}

CScanDevice::~CScanDevice() {
  // Taking the handle out atomically leaves null behind, and the cancel ends a scan still in
  // progress before the handle is closed.
  if (void* handle = m_handle.exchange(nullptr)) {
    sane_cancel(Handle(handle));
    sane_close(Handle(handle));
  }
}

bool CScanDevice::Fail(const char* step, int status) {
  // The status is stored with its text, so the message can be shown after the library has been
  // shut down.
  m_error = {step, status, sane_strstatus(static_cast<SANE_Status>(status))};
  return false;
}

// Empty means there is no such single-valued numeric option. An option without a range or list
// still yields a constraint, with its default kind. Activity is not tested, so an inactive option
// can be described too.
std::optional<TScanConstraint> CScanDevice::GetConstraint(const std::string& name) const {
  int index = 0;
  const auto* option = Describe(m_handle, name, &index);
  if (!option || !IsNumeric(*option)) return std::nullopt;
  TScanConstraint constraint;
  if (option->constraint_type == SANE_CONSTRAINT_RANGE && option->constraint.range) {
    const SANE_Range& range = *option->constraint.range;
    constraint.kind = TScanConstraint::kRange;
    constraint.minimum = WordValue(*option, range.min);
    constraint.maximum = WordValue(*option, range.max);
    constraint.quantum = WordValue(*option, range.quant);
  } else if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list) {
    constraint.kind = TScanConstraint::kList;
    // Entry 0 of a SANE word list is its length: {3, 75, 150, 300} yields 75, 150 and 300.
    for (SANE_Int i = 1; i <= option->constraint.word_list[0]; ++i)
      constraint.values.push_back(WordValue(*option, option->constraint.word_list[i]));
  }
  return constraint;
}

std::optional<double> CScanDevice::GetNumber(const std::string& name) const {
  int index = 0;
  const auto* option = Describe(m_handle, name, &index);
  // An inactive option has no meaningful current value, so it is treated like a missing one.
  if (!option || !IsNumeric(*option) || !SANE_OPTION_IS_ACTIVE(option->cap)) return std::nullopt;
  SANE_Word word = 0;
  if (sane_control_option(Handle(m_handle), index, SANE_ACTION_GET_VALUE, &word, nullptr) !=
      SANE_STATUS_GOOD)
    return std::nullopt;
  return WordValue(*option, word);
}

std::optional<double> CScanDevice::SetNearest(const std::string& name, double value) {
  int index = 0;
  const auto* option = Describe(m_handle, name, &index);
  if (!option || !IsNumeric(*option) || !SANE_OPTION_IS_ACTIVE(option->cap) ||
      !SANE_OPTION_IS_SETTABLE(option->cap))
    return std::nullopt;
  // GetConstraint repeats the lookup and numeric test that have just passed, which is why its
  // result is dereferenced directly.
  const double nearest = NearestScanValue(*GetConstraint(name), value);
  // The word must be in the option's own format: 25.5 is sent as 1671168 to a fixed option, while
  // an integer option gets the nearest whole number.
  SANE_Word word = option->type == SANE_TYPE_FIXED ? SANE_FIX(nearest)
                                                   : static_cast<SANE_Word>(std::lround(nearest));
  SANE_Int info = 0;
  if (const SANE_Status status =
          sane_control_option(Handle(m_handle), index, SANE_ACTION_SET_VALUE, &word, &info);
      status != SANE_STATUS_GOOD) {
    Fail("sane_control_option", status);
    return std::nullopt;
  }
  // Read back through a new lookup, because the device may have settled on another value and
  // setting an option can change the descriptors. A failed read gives empty even though the set
  // was accepted.
  return GetNumber(name);
}

bool CScanDevice::SetString(const std::string& name, const std::string& value) {
  int index = 0;
  const auto* option = Describe(m_handle, name, &index);
  if (!option || option->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(option->cap) ||
      !SANE_OPTION_IS_SETTABLE(option->cap) || option->size <= 0)
    return false;
  // With a string list, only an exact, case-sensitive match is sent; a value outside it returns
  // false without touching the last error.
  if (option->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    bool listed = false;
    for (const SANE_String_Const* entry = option->constraint.string_list; entry && *entry; ++entry)
      listed = listed || value == *entry;
    if (!listed) return false;
  }
  // The option's size counts the terminating zero, so a size of 8 takes at most 7 characters.
  if (value.size() >= static_cast<size_t>(option->size)) return false;
  // The buffer has the option's full size, not just the text's length, because the library may
  // write the value it chose back into it.
  std::vector<char> buffer(static_cast<size_t>(option->size), '\0');
  std::copy(value.begin(), value.end(), buffer.begin());
  if (const SANE_Status status = sane_control_option(Handle(m_handle), index, SANE_ACTION_SET_VALUE,
                                                     buffer.data(), nullptr);
      status != SANE_STATUS_GOOD)
    return Fail("sane_control_option", status);
  return true;
}

std::vector<std::string> CScanDevice::GetChoices(const std::string& name) const {
  std::vector<std::string> choices;
  int index = 0;
  const auto* option = Describe(m_handle, name, &index);
  if (option && option->type == SANE_TYPE_STRING &&
      option->constraint_type == SANE_CONSTRAINT_STRING_LIST)
    for (const SANE_String_Const* choice = option->constraint.string_list; choice && *choice;
         ++choice)
      choices.emplace_back(*choice);
  return choices;
}

std::vector<TScanOption> CScanDevice::ListUserOptions() const {
  std::vector<TScanOption> options;
  SANE_Int count = 0;
  if (!m_handle || sane_control_option(Handle(m_handle), 0, SANE_ACTION_GET_VALUE, &count,
                                       nullptr) != SANE_STATUS_GOOD)
    return options;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(Handle(m_handle), i);
    // Nameless entries are skipped because the setters find options by name, and what is listed
    // here is meant to be handed back to SetUserOption.
    if (!option || !option->name || !*option->name || !SANE_OPTION_IS_ACTIVE(option->cap) ||
        !SANE_OPTION_IS_SETTABLE(option->cap) || (option->cap & SANE_CAP_ADVANCED))
      continue;
    TScanOption entry;
    entry.name = option->name;
    entry.title = option->title && *option->title ? option->title : option->name;
    if (option->type == SANE_TYPE_STRING && option->size > 0) {
      // One byte beyond the option's size stays zero, so the text ends even if the device fills
      // the whole buffer.
      std::vector<char> value(static_cast<size_t>(option->size) + 1, '\0');
      if (sane_control_option(Handle(m_handle), i, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
          SANE_STATUS_GOOD)
        continue;
      entry.kind = TScanOption::kText;
      entry.text = value.data();
      entry.choices = GetChoices(entry.name);
    } else if (IsNumeric(*option)) {
      // Both calls look the option up again by name. If either gives nothing, the option is left
      // out rather than listed with an invented value.
      const std::optional<TScanConstraint> constraint = GetConstraint(entry.name);
      const std::optional<double> value = GetNumber(entry.name);
      if (!constraint || !value) continue;
      entry.kind = option->type == SANE_TYPE_BOOL ? TScanOption::kSwitch : TScanOption::kNumber;
      entry.whole = option->type != SANE_TYPE_FIXED;
      entry.constraint = *constraint;
      entry.number = *value;
    } else {
      continue;  // buttons, groups and options of several values
    }
    options.push_back(std::move(entry));
  }
  return options;
}

// A switch takes the numeric path with 0 or 1, and success means the value could also be read
// back.
bool CScanDevice::SetUserOption(const TScanOption& option) {
  if (option.kind == TScanOption::kText) return SetString(option.name, option.text);
  return SetNearest(option.name, option.number).has_value();
}

bool CScanDevice::SetFrame(const TScanFrame& inches) {
  const double edges[] = {inches.left, inches.top, inches.right, inches.bottom};
  bool all = true;
  for (size_t i = 0; i < 4; ++i) {
    int index = 0;
    const auto* option = Describe(m_handle, kFrameOptions[i], &index);
    // The unit is checked for each edge separately. An edge in millimetres is scaled, so 8.5
    // inches becomes 215.9.
    const double scale = option && option->unit == SANE_UNIT_MM ? kMillimetresPerInch : 1.0;
    // The call stands before "&& all" so that the remaining edges are still set after one has
    // failed.
    all = SetNearest(kFrameOptions[i], edges[i] * scale).has_value() && all;
  }
  return all;
}

// The reverse of SetFrame, dividing millimetres by 25.4. One unreadable edge makes the whole frame
// empty, so a caller never gets a partial one.
std::optional<TScanFrame> CScanDevice::GetFrame() const {
  double edges[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<double> value = GetNumber(kFrameOptions[i]);
    if (!value) return std::nullopt;
    int index = 0;
    const auto* option = Describe(m_handle, kFrameOptions[i], &index);
    edges[i] = option && option->unit == SANE_UNIT_MM ? *value / kMillimetresPerInch : *value;
  }
  return TScanFrame{edges[0], edges[1], edges[2], edges[3]};
}

void CScanDevice::Cancel() {
  // The flag is raised before the library is told, so a read that returns because of the cancel
  // already finds it set.
  m_cancelled = true;
  if (void* handle = m_handle.load()) sane_cancel(Handle(handle));
}

// Judged from the last error alone, so ask before another failing call on the device overwrites
// it.
bool CScanDevice::IsSourceEmpty() const {
  return m_error.status == SANE_STATUS_NO_DOCS;
}

// Whatever cannot be read counts as the bed. ScanSourcePages then stops after one page instead of
// scanning the same sheet again and again.
bool CScanDevice::IsSourceFlatbed() const {
  int index = 0;
  const auto* option = Describe(m_handle, "source", &index);
  if (!option || option->type != SANE_TYPE_STRING || option->size <= 0 ||
      !SANE_OPTION_IS_ACTIVE(option->cap))
    return true;  // a device without sources scans its bed
  std::vector<char> value(static_cast<size_t>(option->size), '\0');
  if (sane_control_option(Handle(m_handle), index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
      SANE_STATUS_GOOD)
    return true;
  const std::string source(value.data());
  return source.find("Flatbed") != std::string::npos || source.find("flatbed") != std::string::npos;
}

TImage* CScanDevice::ScanPage() {
  // The error and the cancel flag belong to one page: a Cancel that came before this point does
  // not stop the scan that starts here.
  m_error = {};
  m_cancelled = false;
  if (!IsOpen()) return nullptr;
  SANE_Handle handle = Handle(m_handle);
  std::vector<TFrame> frames;
  // One round for each frame. A device that scans colours in separate passes delivers several
  // frames for a page, each with its own sane_start, until one is marked as the last.
  for (bool last = false; !last;) {
    if (const SANE_Status status = sane_start(handle); status != SANE_STATUS_GOOD) {
      Fail("sane_start", status);
      return nullptr;
    }
    TFrame frame;
    // Asked after sane_start, when the parameters are those of the frame being delivered rather
    // than an estimate.
    if (const SANE_Status status = sane_get_parameters(handle, &frame.parameters);
        status != SANE_STATUS_GOOD) {
      sane_cancel(handle);
      Fail("sane_get_parameters", status);
      return nullptr;
    }
    const SANE_Parameters& p = frame.parameters;
    // Later steps divide by the row length and index by pixel, and the sample code knows just
    // these depths, so other values end the scan as unsupported.
    if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
      sane_cancel(handle);
      Fail("sane_get_parameters", SANE_STATUS_UNSUPPORTED);
      return nullptr;
    }
    // A line count the device does not know yet (-1) grows with the data.
    if (p.lines > 0)
      frame.data.reserve(static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines));
    std::vector<uint8_t> buffer(32 * 1024);
    for (;;) {
      SANE_Int length = 0;
      const SANE_Status status =
          sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
      // Some devices end a cancelled page as if it were complete. The
      // library was told by Cancel; telling it again here, while Cancel may
      // still be in it on its own thread, is not allowed.
      if (m_cancelled) {
        Fail("sane_read", SANE_STATUS_CANCELLED);
        return nullptr;
      }
      // End of file closes this frame only; whether the page is complete is decided by last_frame
      // below.
      if (status == SANE_STATUS_EOF) break;
      if (status != SANE_STATUS_GOOD) {
        sane_cancel(handle);
        Fail("sane_read", status);
        return nullptr;
      }
      // A read may return fewer bytes than asked for, so only the first `length` bytes are
      // appended.
      frame.data.insert(frame.data.end(), buffer.begin(), buffer.begin() + length);
      if (m_progress)
        m_progress(static_cast<int64_t>(frame.data.size()),
                   p.lines > 0 ? int64_t{p.bytes_per_line} * p.lines : int64_t{0});
    }
    last = p.last_frame != 0;
    frames.push_back(std::move(frame));
  }

  const SANE_Parameters& first = frames.front().parameters;
  const int32_t width = first.pixels_per_line;
  int32_t height = frames.front().Lines();
  // The page is as high as its shortest frame, so no pass is read beyond its data: passes of 1000,
  // 998 and 1000 rows give 998.
  for (const TFrame& frame : frames) height = std::min(height, frame.Lines());
  const bool bilevel = first.depth == 1 && first.format == SANE_FRAME_GRAY;
  // No complete row, or a size over the image limit, is reported with the same status as a failed
  // allocation.
  if (height <= 0 || !IsImageSizeAllowed(width, height, bilevel ? 1 : 8)) {
    Fail("sane_read", SANE_STATUS_NO_MEM);
    return nullptr;
  }
  TImagePtr page(bilevel ? CreateBilevelImage(height, width) : AllocImage());
  if (!page || (!bilevel && InitImage(page.get(), height, width, kImageGray) != 0)) {
    Fail("sane_read", SANE_STATUS_NO_MEM);
    return nullptr;
  }
  if (bilevel) {
    // A set bit is black, as in the page's own rows.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // The device's rows may be padded beyond the pixels, so the source advances by bytes_per_line
    // while only the bytes that hold pixels are copied.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(GetImageRow(page.get(), y),
                  frames.front().data.data() + static_cast<size_t>(y) * first.bytes_per_line,
                  rowBytes);
    if (width % 8) {
      // Clears the unused low bits of the last byte: a width of 13 leaves 5 pixels there, and the
      // mask is 0xF8.
      const auto keep = static_cast<uint8_t>(0xFF << (8 - width % 8));
      for (int32_t y = 0; y < height; ++y) GetImageRow(page.get(), y)[rowBytes - 1] &= keep;
    }
  } else {
    // Separate colour passes weigh into one gray.
    std::vector<uint32_t> sum(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Records that the sums hold colour passes weighted by thousandths, which must be divided at
    // the end; gray and RGB frames store finished values.
    bool passes = false;
    for (const TFrame& frame : frames) {
      const SANE_Parameters& p = frame.parameters;
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = frame.data.data() + static_cast<size_t>(y) * p.bytes_per_line;
        uint32_t* out = sum.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
          switch (p.format) {
            case SANE_FRAME_GRAY:
              // One-bit gray has set bits for black, leftmost pixel in the highest bit, so a set
              // bit becomes 0 and a clear one 255.
              out[x] = p.depth == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255)
                                    : Sample8(row, x, p.depth);
              break;
            case SANE_FRAME_RGB:
              out[x] = Luminance(Sample8(row, 3 * x, p.depth), Sample8(row, 3 * x + 1, p.depth),
                                 Sample8(row, 3 * x + 2, p.depth));
              break;
            // The passes add up in any order. Red 200, green 100 and blue 50 sum to 59800 + 58700
            // + 5700 = 124200, which ends as 124; the largest sum, 255000, fits 32 bits.
            case SANE_FRAME_RED: out[x] += 299u * Sample8(row, x, p.depth), passes = true; break;
            case SANE_FRAME_GREEN: out[x] += 587u * Sample8(row, x, p.depth), passes = true; break;
            case SANE_FRAME_BLUE: out[x] += 114u * Sample8(row, x, p.depth), passes = true; break;
            default: break;
          }
        }
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = GetImageRow(page.get(), y);
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t value = sum[static_cast<size_t>(y) * width + x];
        row[x] = static_cast<uint8_t>(passes ? value / 1000 : value);
      }
    }
  }
  // Per-axis resolutions come before the common one, and a missing vertical value falls back to
  // the horizontal. With none readable, 0 is stored.
  const double xDpi = GetNumber("x-resolution").value_or(GetNumber("resolution").value_or(0));
  const double yDpi = GetNumber("y-resolution").value_or(GetNumber("resolution").value_or(xDpi));
  SetImageXDpi(page.get(), static_cast<int32_t>(std::lround(xDpi)));
  SetImageYDpi(page.get(), static_cast<int32_t>(std::lround(yDpi)));
  // Ownership leaves the smart pointer first because the polarity step takes the address of a raw
  // pointer. The caller owns the returned page.
  TImage* result = page.release();
  if (bilevel) NormalizeBilevelPolarity(&result, nullptr);
  return result;
}

int32_t ApplyScanSettings(CScanDevice& device, const TScanSettings& settings) {
  // The mode goes first because on many devices it decides which other options are active and what
  // values they take.
  if (settings.gray) {
    device.SetString("mode", "Gray");
    device.SetNearest("depth", 8);
  } else if (!device.SetString("mode", "Lineart") && device.SetString("mode", "Gray")) {
    device.SetNearest("depth", 1);
  }
  std::optional<double> dpi = device.SetNearest("resolution", settings.dpi);
  // Without a common resolution both axes are set separately, and the value reported to the caller
  // is the horizontal one.
  if (!dpi) {
    dpi = device.SetNearest("x-resolution", settings.dpi);
    device.SetNearest("y-resolution", settings.dpi);
  }
  for (const auto& [name, level] :
       {std::pair{"brightness", settings.brightness}, std::pair{"contrast", settings.contrast}}) {
    // An unset level leaves the device's own value alone, whereas a level of 0 is a request and is
    // scaled into the option's constraint.
    if (!level) continue;
    if (const std::optional<TScanConstraint> constraint = device.GetConstraint(name))
      device.SetNearest(name, ScaleScanLevel(*constraint, *level));
  }
  if (settings.frame) device.SetFrame(*settings.frame);
  return dpi ? static_cast<int32_t>(std::lround(*dpi)) : 0;
}

bool MakeScannedPageBilevel(TImagePtr& page) {
  if (!page) return false;
  if (GetImageBitCount(page.get()) == 1) return true;
  TImagePtr bilevel(AllocImage());
  // The caller's page is replaced only after thresholding has worked, so on failure it still holds
  // the gray page.
  if (!bilevel ||
      ThresholdToBilevel(bilevel.get(), page.get(), ComputeAutoThreshold(page.get())) != 0)
    return false;
  TImage* normalised = bilevel.release();
  NormalizeBilevelPolarity(&normalised, nullptr);
  page.reset(normalised);
  return true;
}

std::vector<TImagePtr> ScanSourcePages(CScanDevice& device, int maxPages) {
  std::vector<TImagePtr> pages;
  // With a limit of 0 or less nothing is scanned and the result is empty.
  while (static_cast<int>(pages.size()) < maxPages) {
    TImagePtr page(device.ScanPage());
    if (!page) break;  // empty, cancelled or failed: the last error tells
    // A page that cannot be made bilevel is dropped and ends the run; the earlier pages are still
    // returned.
    if (!MakeScannedPageBilevel(page)) break;
    pages.push_back(std::move(page));
    if (device.IsSourceFlatbed()) break;
  }
  return pages;
}

bool WriteScannedPagesTiff(const std::filesystem::path& path, const std::vector<TImagePtr>& pages,
                           int saveType) {
  if (pages.empty()) return false;
  // The copies own the images while the raw array gives SaveImages the plain pointers it takes.
  // Moving a smart pointer into the vector does not move its image, so the raw pointers stay valid
  // until the save is done.
  std::vector<TImagePtr> copies;
  std::vector<TImage*> raw;
  for (const TImagePtr& page : pages) {
    TImagePtr copy(AllocImage());
    if (!copy || CopyImage(copy.get(), page.get()) != 0) return false;
    InvertImage(copy.get());  // back to ink as set bits
    raw.push_back(copy.get());
    copies.push_back(std::move(copy));
  }
  return SaveImages(path, raw.data(), static_cast<int>(raw.size()), saveType) == 0;
}

}  // namespace nv
