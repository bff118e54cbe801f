// Arbitrary bytes through the readers of the forms a score record embeds
// (page formats, text styles, instrument table, drum-track plan) and of the
// system templates file. The first byte picks the file version.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/system_templates.h"
#include "model/auto_drum_track_list.h"
#include "model/instrument_templates.h"
#include "model/page_format_list.h"
#include "model/text_style_mgr.h"
#include "vazfile/vaz_reader.h"

namespace {

template <typename Form, typename ReadFn>
void ReadForm(const std::vector<uint8_t>& bytes, uint16_t version, ReadFn read) {
  CVazReader reader(bytes, nullptr);
  reader.SetVersion(version);
  Form form = Form();
  read(form, reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr uint16_t kVersions[] = {275, 276, 292, 296, 512, 517, 518, 522, 523, 530};
  const uint16_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
  const std::vector<uint8_t> bytes(data + 1, data + size);

  ReadForm<TPageFormatList>(bytes, version, [](auto& f, CVazReader& r) { f.Read(r); });
  ReadForm<CETextStyleMgr>(bytes, version, [](auto& f, CVazReader& r) { f.Read(r); });
  ReadForm<CAutoDrumTrackList>(bytes, version, [](auto& f, CVazReader& r) { f.Read(r); });
  {
    CVazReader reader(bytes, nullptr);
    reader.SetVersion(version);
    CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
    table.ReadVaz(reader);
  }
  {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    TSystemTemplates templates;
    templates.Read(in);
  }
  return 0;
}
