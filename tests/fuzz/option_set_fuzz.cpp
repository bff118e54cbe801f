// Arbitrary bytes through the stream form of option sets: the document's
// preferences and a set with one item of every type, read at the three file
// versions whose forms differ.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "options/document_options.h"
#include "options/properties_owner.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr uint16_t kVersions[] = {525, 527, 530};
  const uint16_t version = kVersions[data[0] % 3];
  std::vector<uint8_t> bytes(data + 1, data + size);

  // Nothing here is persistent, so no settings file is touched.
  IPropertiesOwner owner;
  DefineDocumentPreferencesTree(owner, {});
  owner.BeginSettingSet();
  owner.AddBool(1, false, false);
  owner.AddInt(2, false, 0);
  owner.AddDword(3, false, 0);
  owner.AddDouble(4, false, 0.0);
  owner.AddString(5, false, "");
  owner.AddFont(6, false, LOGFONTA{});
  owner.AddCommand(7, 0);

  CVazReader reader(bytes, nullptr);
  reader.SetVersion(version);
  owner.ReadVaz(reader);
  CVazWriter writer;
  owner.WriteVaz(writer);
  return 0;
}
