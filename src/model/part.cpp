#include "model/part.h"

#include <algorithm>

#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"

CPart::CPart(ObjectId id) : CScoreObject(tags::kPart, id) {}

void CPart::AttachToScore(CScore* score) {
  m_pScore = score;
  m_refGroups.resize(2);
}

int32_t CPart::GetParam(int index) const {
  switch (index) {
    case 0: return m_param0;
    case 1: return m_param1;
    case 2: return m_param2;
    case 3: return m_param3;
    default: return 0;
  }
}

void CPart::SetParam(int index, int32_t value) {
  switch (index) {
    case 0: m_param0 = value != 0; break;
    case 1: m_param1 = value != 0; break;
    case 2: m_param2 = value; break;
    case 3: m_param3 = value; break;
    default: break;
  }
}

void CPart::ReadBody(CVazReader& reader) {
  m_refGroups.resize(2);
  m_name = reader.ReadStdString();
  m_param0 = reader.ReadU8() != 0;
  m_param1 = reader.ReadU8() != 0;
  if (reader.GetVersion() >= vaz::kPartSignedParams) {
    m_param2 = reader.ReadI32();
    m_param3 = reader.ReadI32();
  }
  m_pageFormats.Read(reader);
  reader.ReadIdList(m_refGroups[0]);
  reader.ReadIdList(m_refGroups[1]);
  const uint16_t count = reader.ReadU16();
  m_pageImages.clear();
  // Each entry takes at least four bytes: a count larger than what remains
  // is corrupt and must not size the list.
  if (!reader.CheckCount(count, 4)) return;
  for (uint16_t i = 0; i < count && !reader.Failed(); ++i) {
    TPageImage image;
    image.path = reader.ReadStdString();
    image.page = reader.ReadU16();
    m_pageImages.push_back(std::move(image));
  }
}

void CPart::WriteBody(CVazWriter& writer) const {
  writer.WriteStdString(m_name);
  writer.WriteU8(m_param0 ? 1 : 0);
  writer.WriteU8(m_param1 ? 1 : 0);
  writer.WriteI32(m_param2);
  writer.WriteI32(m_param3);
  m_pageFormats.Write(writer);
  // Staves and bars join the part with the system manager; until then the
  // part lists none.
  writer.WriteIdList({});
  writer.WriteIdList({});
  writer.WriteU16(static_cast<uint16_t>(std::min<size_t>(m_pageImages.size(), 0xFFFF)));
  for (size_t i = 0; i < m_pageImages.size() && i < 0xFFFF; ++i) {
    writer.WriteStdString(m_pageImages[i].path);
    writer.WriteU16(m_pageImages[i].page);
  }
}
