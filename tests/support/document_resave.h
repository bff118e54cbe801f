#pragma once
// Opening a VAZ file in a score document and saving it under another name,
// for the tests of files that go through the whole program.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/notevander4_doc.h"

namespace nv::test {

inline void ResaveDocument(const std::filesystem::path& in, const std::filesystem::path& out) {
  CNotevander4Doc document;
  EXPECT_TRUE(document.OnOpenDocument(in.string())) << in;
  EXPECT_TRUE(document.OnSaveDocument(out.string())) << out;
}

}  // namespace nv::test
