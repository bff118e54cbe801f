/*
 * Stores, loads and joins syllables; an empty one takes a single byte on file, so both directions
 * stop after that flag.
 */
#include "notation/lyric.h"

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

void TLyric::Write(CVazWriter& writer) const {
  writer.WriteU8(empty ? 1 : 0);
  if (empty) return;
  writer.WriteU8(static_cast<uint8_t>(style));
  writer.WriteU8(static_cast<uint8_t>(separator));
  writer.WriteStdString(text);
}

void TLyric::Read(CVazReader& reader) {
  // Clears first because an empty record carries no other fields, and old text would otherwise
  // stay.
  Clear();
  empty = reader.ReadU8() != 0;
  if (empty) return;
  style = reader.ReadU8();
  separator = static_cast<char>(reader.ReadU8());
  text = reader.ReadStdString();
}

bool TLyric::Append(const TLyric& other) {
  if (empty && other.empty) return false;
  if (other.empty) return true;
  if (empty) {
    *this = other;
    return true;
  }
  text += other.text;
  separator = other.separator;
  return true;
}
