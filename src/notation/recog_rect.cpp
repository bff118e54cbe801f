/*
 * Saves a recognition rectangle and loads it again; both methods handle the fields in one order,
 * which must stay the same on both sides.
 */
#include "notation/recog_rect.h"

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

void CRecogRect::Write(CVazWriter& writer) const {
  writer.WriteI16(static_cast<int16_t>(page));
  if (!HasPage()) return;
  writer.WriteI32(left);
  writer.WriteI32(right);
  writer.WriteI32(top);
  writer.WriteI32(bottom);
}

void CRecogRect::Read(CVazReader& reader) {
  page = reader.ReadI16();
  if (!HasPage()) return;
  left = reader.ReadI32();
  right = reader.ReadI32();
  top = reader.ReadI32();
  bottom = reader.ReadI32();
}
