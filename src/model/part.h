#pragma once
// A part of the score: its staves and bars under one system manager, its
// page set-up and the page images it was recognised from. So far the part
// keeps its own record (name, parameters, page formats, page images) and the
// ids of its staves and bars; the system manager comes with the staves and
// bars.
#include <cstdint>
#include <string>
#include <vector>

#include "model/score_object.h"
#include "model/page_format_list.h"

class CScore;
class CVazWriter;

class CPart : public CScoreObject {
 public:
  // One page image the part was recognised from.
  struct TPageImage {
    std::string path;
    uint16_t page = 0;
    bool operator==(const TPageImage&) const = default;
  };

  explicit CPart(ObjectId id);

  CScore* GetScore() const { return m_pScore; }
  void SetScore(CScore* score) { m_pScore = score; }
  // Attaches the part to its score after a load.
  void AttachToScore(CScore* score);
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  // Parameters 0 and 1 are flags, 2 and 3 signed values.
  int32_t GetParam(int index) const;
  void SetParam(int index, int32_t value);

  TPageFormatList& GetPageFormats() { return m_pageFormats; }
  const TPageFormatList& GetPageFormats() const { return m_pageFormats; }
  std::vector<TPageImage>& GetPageImages() { return m_pageImages; }
  const std::vector<TPageImage>& GetPageImages() const { return m_pageImages; }

  // The "part" record; a writer set to selection only lists only the
  // copy-marked staves and bars.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  CScore* m_pScore = nullptr;
  int m_index = -1;
  std::string m_name;
  bool m_param0 = false;
  bool m_param1 = false;
  int32_t m_param2 = 0;
  int32_t m_param3 = 0;
  TPageFormatList m_pageFormats;
  std::vector<TPageImage> m_pageImages;
};
