#pragma once
// Turns one NIFF file into a new part of a score: the reader checks and
// indexes the file, the structure pass makes the part's staves, bars and
// page formats, and the conversion pass places the symbols of every staff
// and completes the ties, slurs, trills and tuplets that join them. The
// import shows nothing: a failure is answered with its message id and the
// path (TNiffReadResult), which the application shows.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interchange/niff/niff_read.h"
#include "interchange/niff/niff_score_builder.h"

class CMeasure;
class CNoteChunk;
class COperationManager;
class CPart;
class CScore;
class CStemChunk;
class CDurationChunk;
class CVerticalEventChunk;

// The staff rectangle's NIFF and scaled sizes: offsets within the staff
// are mapped by their ratio.
struct TNiffRatio {
  int64_t niffWidth = 1, niffHeight = 1, width = 1, height = 1;
  int64_t X(int64_t x) const {
    return niffWidth == width || niffWidth == 0 ? x : x * width / niffWidth;
  }
  int64_t Y(int64_t y) const {
    return niffHeight == height || niffHeight == 0 ? y : y * height / niffHeight;
  }
};

class CNiffImport {
 public:
  // Pages, systems per page and staves per system the import takes.
  static constexpr int kMaxSystems = 100;
  static constexpr int kMaxStavesPerSystem = 100;

  explicit CNiffImport(CScore& score);
  virtual ~CNiffImport();
  CNiffImport(const CNiffImport&) = delete;
  CNiffImport& operator=(const CNiffImport&) = delete;

  // Reads the file and adds its part; false when nothing was added, with
  // GetResult() telling why. A conversion that stops early keeps what was
  // built and still answers true.
  bool Import(COperationManager& manager, const std::string& path);
  // The same for a file already in memory.
  bool ImportBuffer(COperationManager& manager, std::vector<uint8_t> bytes,
                    const std::string& path);
  const TNiffReadResult& GetResult() const { return m_result; }
  // Set when a conversion stopped early (its message is in GetResult()).
  bool StoppedEarly() const { return m_stoppedEarly; }
  const CNiffRead& Reader() const { return m_reader; }

 private:
  struct TPlacement;
  struct TNotePass;
  struct TTieStart {
    CNoteChunk* note = nullptr;
    int direction = 0;
    bool hidden = false;
  };
  struct TSlur {
    CStemChunk* start = nullptr;
    CStemChunk* end = nullptr;
    int direction = 1;
  };
  struct TTrill {
    int64_t start = -1, end = -1;
    int shape = 0;
    uint8_t accidental = 0;
    int id = -1;
    bool hidden = false;
  };
  struct TTuplet {
    int nodes = 0, seen = 0, count = 0, normal = 0;
  };

  bool Run(COperationManager& manager);
  bool Refuse(int code);
  bool CheckLimits();
  void ImportParts();
  void ImportFonts();
  TNiffRect Scaled(const TNiffRect& rect) const;
  void SetupPage(int cursor);
  void SetupSystem(int cursor);
  bool SetupStaff(int cursor);
  bool ConvertSystem(int cursor);
  bool ConvertBarlines(int cursor);
  void CenterBarlines(int cursor, std::vector<std::pair<int64_t, int>>& records);

  // Symbol conversion of one staff.
  void ConvertStaff(int cursor);
  TNiffRatio StaffRatio(int cursor) const;
  void ConvertClefsKeysTimes(int cursor);
  bool ConvertNotes(int cursor, int pass);
  void ConvertMeasureSymbols(int cursor);
  void ApplyArticulation(const TNiffChunk& chunk, CDurationChunk* object);
  void ApplyOrnament(const TNiffChunk& chunk, const TNiffChunk& next, CDurationChunk* object,
                     int64_t offset);
  void ApplyLyric(const TNiffChunk& chunk, CVerticalEventChunk* event);
  TNiffPlace PlaceAt(int64_t niffX) const;
  bool IsInvisible(const TNiffChunk& chunk) const {
    return m_reader.HasTag(chunk, CNiffRead::kTagInvisible);
  }
  bool IsAbove(const TNiffChunk& chunk, bool fallback) const;

  // Pending spanners.
  void CollectTie(const TNiffChunk& chunk, CNoteChunk* note);
  void CollectSlur(const TNiffChunk& chunk, CStemChunk* stem);
  void CollectTrill(const TNiffChunk& chunk, int shape, uint8_t accidental, int64_t offset);
  void CollectTuplet(const TNiffChunk& chunk, std::map<int, TTuplet>& open,
                     std::vector<int>& stack);
  void PlaceTuplets(CDurationChunk* object, std::map<int, TTuplet>& open, std::vector<int>& stack);
  void ResolveSlurs();
  void ResolveTrills();
  void ResolveTies();

  CNiffRead m_reader;
  CScore& m_score;
  std::string m_path;
  TNiffReadResult m_result;
  bool m_stoppedEarly = false;
  CPart* m_part = nullptr;
  std::unique_ptr<CNiffScoreBuilder> m_builder;
  int m_multiplier = 1;  // score units per NIFF unit
  std::vector<int> m_fontStyles;
  std::vector<TTieStart> m_ties;
  std::map<int, TSlur> m_slurs;
  std::vector<TTrill> m_trills;
  std::map<int, std::string> m_lyrics;
  TNiffRatio m_ratio;  // of the staff being converted
};
