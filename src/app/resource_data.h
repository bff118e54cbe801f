#pragma once
// One RCDATA resource: the shipped file resources/rcdata/<id>.bin. The data
// is loaded once and stays with the program, so the holder does not own it
// and its pointer stays valid after Release.
#include <cstddef>
#include <cstdint>
#include <filesystem>

class CResourceData {
 public:
  CResourceData() = default;
  // Loads at once; see Load.
  explicit CResourceData(uint32_t id, void* buffer = nullptr, size_t bufferSize = 0);
  ~CResourceData() { Release(); }
  CResourceData(const CResourceData&) = default;
  CResourceData& operator=(const CResourceData&) = default;

  // Forgets any previous resource and finds the one with that id. When a
  // buffer is given it is zero-filled for bufferSize bytes and gets at most
  // bufferSize bytes of the data. Answers the resource size, 0 when there is
  // no such resource.
  size_t Load(uint32_t id, void* buffer = nullptr, size_t bufferSize = 0);
  void Release();

  const uint8_t* GetData() const { return m_pData; }
  size_t GetSize() const { return m_size; }
  bool IsLoaded() const { return m_pData != nullptr; }
  uint32_t GetId() const { return m_id; }

  // Where the resource with that id is shipped.
  static std::filesystem::path ResourcePath(uint32_t id);

 private:
  uint32_t m_id = 0;
  const uint8_t* m_pData = nullptr;
  size_t m_size = 0;
};
