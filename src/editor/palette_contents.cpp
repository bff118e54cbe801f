#include "editor/palette_contents.h"

#include <algorithm>
#include <climits>

namespace nv {
namespace {

std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct TAllPalettes {
  TPaletteFlyout notes{16378, 0, Range(16400, 16408)};
  TPaletteFlyout rests{16377, 0, Join({{16431}, Range(16422, 16430)})};
  TPaletteFlyout tuplets{16376, 0, Join({Range(16498, 16502), {16561, 16503}})};
  TPaletteFlyout beams{16375, 0, {16410, 16412, 16411}};
  TPaletteFlyout dots{16374, 0, {16432, 16433}};
  TPaletteFlyout ties{16373, 0, {16414, 16415}};
  TPaletteFlyout accidentals{16372, 0, Range(16416, 16420)};
  TPaletteFlyout jumps{16379, 0,
                       {16465, 16463, 16470, 16462, 16464, 16559, 16560, 16467, 16466, 16471, 16472}};
  TPaletteFlyout clefs{16383, 0,
                       {16447, 16452, 16453, 16448, 16454, 16455, 16450, 16451, 16449, 16553}};
  TPaletteFlyout ottavas{16382, 0, {16546, 16547}};
  TPaletteFlyout times{16381, 0, Join({Range(16474, 16481), {16497}})};
  TPaletteFlyout keys{16380, 8, Join({Range(16482, 16489), {kFillerCommand}, Range(16490, 16496)})};
  TPaletteFlyout mordents{16371, 0, {16441, 16442}};
  TPaletteFlyout tremolos{16370, 0, Join({Range(16443, 16446), Range(16564, 16567)})};
  TPaletteFlyout tempoWords{16369, 0, Join({Range(16518, 16525), {16562}})};
  TPaletteFlyout tempoChanges{16368, 0, {16527, 16552, 16526}};
  TPaletteFlyout dynamics{16367, 0,
                          {16555, 16515, 16514, 16513, 16512, 16558, 16511, 16510, 16509, 16508, 16554}};
  TPaletteFlyout rehearsal{16366, 0, Range(16536, 16545)};

  std::vector<TPaletteContents> palettes;

  TAllPalettes() {
    const CSize square{23, 23}, tall{23, 36}, tempo{69, 21}, dynamic{47, 21};
    const auto buttons = [](CSize size, std::initializer_list<std::pair<int, const TPaletteFlyout*>> list) {
      std::vector<TPaletteButton> out;
      for (const auto& [tool, flyout] : list) out.push_back({tool, size, flyout});
      return out;
    };
    palettes.push_back({16384, 2,
                        buttons(square, {{16403, &notes}, {16409, nullptr}, {16425, &rests},
                                         {16499, &tuplets}, {16410, &beams}, {16413, nullptr},
                                         {16432, &dots}, {16415, &ties}, {16416, &accidentals},
                                         {16421, nullptr}})});
    palettes.push_back({16385, 2,
                        buttons(tall, {{16456, nullptr}, {16457, nullptr}, {16459, nullptr},
                                       {16460, nullptr}, {16461, nullptr}, {16458, nullptr},
                                       {16468, nullptr}, {16469, nullptr}, {16473, nullptr},
                                       {16467, &jumps}})});
    TPaletteContents clefPalette{16386, 2, buttons(tall, {{16447, &clefs}, {16546, &ottavas}})};
    for (const TPaletteButton& b : buttons(square, {{16479, &times}, {16490, &keys}}))
      clefPalette.buttons.push_back(b);
    palettes.push_back(clefPalette);
    palettes.push_back({16387, 2,
                        buttons(square, {{16436, nullptr}, {16563, nullptr}, {16548, nullptr},
                                         {16439, nullptr}, {16434, nullptr}, {16435, nullptr},
                                         {16437, nullptr}, {16438, nullptr}, {16440, nullptr},
                                         {16416, nullptr}, {16418, nullptr}, {16420, nullptr},
                                         {16441, &mordents}, {16443, &tremolos}, {16556, nullptr},
                                         {16557, nullptr}})});
    palettes.push_back({16388, 1,
                        buttons(dynamic, {{16504, nullptr}, {16505, nullptr}, {16506, nullptr},
                                          {16507, nullptr}, {16513, &dynamics}, {16516, nullptr},
                                          {16517, nullptr}})});
    palettes.push_back({16389, 1,
                        buttons(tempo, {{16528, nullptr}, {16522, &tempoWords}, {16527, &tempoChanges}})});
    palettes.push_back({16390, 2,
                        buttons(square, {{16529, nullptr}, {16530, nullptr}, {16531, nullptr},
                                         {32957, nullptr}, {16536, &rehearsal}, {16551, nullptr},
                                         {16534, nullptr}, {16535, nullptr}, {16532, nullptr},
                                         {16533, nullptr}, {16549, nullptr}, {16550, nullptr}})});
  }
};

}  // namespace

std::span<const TPaletteContents> PaletteContents() {
  static const TAllPalettes all;
  return all.palettes;
}

TToolBoxLayout LayOutRows(std::span<const CSize> controls, int perRow) {
  TToolBoxLayout layout;
  if (perRow <= 0) perRow = INT_MAX;
  int x = 2, y = 2, right = 0, bottom = 0, inRow = 0;
  for (const CSize& size : controls) {
    layout.places.push_back({x, y});
    right = std::max(right, x + size.cx);
    bottom = std::max(bottom, y + size.cy);
    x += size.cx;
    if (++inRow == perRow) {
      inRow = 0;
      x = 2;
      y += size.cy;
    }
  }
  layout.size = {right + 2, bottom + 2};
  return layout;
}

}  // namespace nv
