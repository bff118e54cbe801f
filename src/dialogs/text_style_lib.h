#pragma once
// The text-style library file shared by all documents.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/text_style_mgr.h"

// The text-style library: a table bound to the file "Notevand.tsl" in the
// user's data folder. Constructing it empties the table and loads the file (a
// missing or bad file gives an empty library); destroying it saves the table
// when it differs from what was loaded.
class CETextStyleLib : public CETextStyleMgr {
 public:
  static constexpr char kFileName[] = "Notevand.tsl";
  static constexpr char kMagic[] = "NTSL";
  static constexpr uint32_t kVersion = 0x01000000;  // stored little-endian: 00 00 00 01

  explicit CETextStyleLib(std::filesystem::path path = GetPath());
  ~CETextStyleLib();
  CETextStyleLib(const CETextStyleLib&) = delete;
  CETextStyleLib& operator=(const CETextStyleLib&) = delete;

  static std::filesystem::path GetPath();

  // Appends the file's records to the table. True only when the file holds
  // the magic, the version and whole records; the records before a short one
  // are kept.
  bool Load();
  // Writes the magic, the version and every record; false when the file
  // cannot be written (the old file then stays as it was).
  bool Save() const;

 private:
  std::filesystem::path m_path;
  std::vector<tagETextStyle> m_loaded;
};
