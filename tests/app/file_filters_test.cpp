/*
 * Checks how file dialog filters are read from pairs of zero-terminated strings, a name and then
 * its pattern, both from raw bytes and from a list chosen by number.
 */
#include "app/file_filters.h"

#include <gtest/gtest.h>

namespace {

using Filters = std::vector<TFileDialogFilter>;

Filters Parse(const std::string& bytes) {
  return ParseFileDialogFilters(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FileFilters, TheFileOpenListHoldsItsFiveFilters) {
  const Filters expected = {
      {"Notevander Files", "*.vaz"},        {"MIDI Files", "*.rmi;*.mid"},
      {"Image Files", "*.tif;*.pdf;*.bmp"}, {"NIFFs", "*.nif"},
      {"All files (*.*)", "*.*"},
  };
  EXPECT_EQ(LoadFileDialogFilters(64), expected);
  // A number without a list gives an empty result, not a failure.
  EXPECT_TRUE(LoadFileDialogFilters(9999).empty());
}

TEST(FileFilters, StopsAtTheEmptyNameOrWhereTheDataEnds) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    Filters expected;
  };
  // The s suffix keeps the embedded zeros; a plain literal would end at the first one.
  const Case cases[] = {
      {"A\0*.a\0\0B\0*.b\0"s, {{"A", "*.a"}}},
      {"A\0*.a\0B\0*.b\0"s, {{"A", "*.a"}, {"B", "*.b"}}},  // no closing empty string
      {"A\0*.a\0B\0"s, {{"A", "*.a"}}},                     // a name without its pattern
      {"A\0*.a\0B\0*.b"s, {{"A", "*.a"}}},                  // a string that runs off the end
      {""s, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.expected);
}

}  // namespace
