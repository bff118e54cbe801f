#pragma once
// The text stage of a page: finds the text regions, reads them and places
// every text through the page's builder after the other symbols. It finds
// nothing until the text recogniser exists.
class CScoreBuilder;
class CLocPageLocalizer;
class IProgress;
struct TRecogPage;
struct TStaveTable;

class CTextRecognizer {
 public:
  explicit CTextRecognizer(CScoreBuilder* builder) : m_builder(builder) {}
  CTextRecognizer(const CTextRecognizer&) = delete;
  CTextRecognizer& operator=(const CTextRecognizer&) = delete;

  void FindTextRegions(const TRecogPage& /*page*/, const TStaveTable& /*table*/, IProgress& /*progress*/,
                       int /*dpi*/) {}
  void EmitTexts(CLocPageLocalizer& /*localizer*/) {}
  CScoreBuilder* Builder() const { return m_builder; }

 private:
  CScoreBuilder* m_builder;
};
