/*
 * Writes a tree of chunks as big-endian bytes and keeps their sizes current while it is built.
 * Sizes precede the content in the output, so each change of size is passed up the parents at
 * once, and writing needs no second pass.
 */
#include "interchange/niff/niff_chunk.h"

void AppendU8(TNiffBytes& out, uint32_t value) {
  out.push_back(uint8_t(value));
}

void AppendU16(TNiffBytes& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

void AppendU32(TNiffBytes& out, uint32_t value) {
  AppendU16(out, value >> 16);
  AppendU16(out, value);
}

void chunk::Write(TNiffBytes& out) const {
  AppendU32(out, m_id);
  AppendU32(out, m_size);
}

// The tag is taken by value, so a refused one is destroyed on return.
bool chunk::AddTag(std::unique_ptr<tag>) {
  return false;
}

void chunk::GrowSize(uint32_t count) {
  for (chunk* c = this; c; c = c->m_parent) c->m_size += count;
}

void chunk::ShrinkSize(uint32_t count) {
  for (chunk* c = this; c; c = c->m_parent) c->m_size -= count;
}

void chunk::WritePad(TNiffBytes& out) const {
  if (m_size & 1) out.push_back(0);
}

// An odd size needs a pad byte that the ancestors count but the chunk does not: growing from 14 to
// 17 adds 3 here and 4 above.
void chunk::GrowContent(uint32_t count) {
  GrowSize(count);
  if (!m_parent) return;
  bool odd = (m_size & 1) != 0;
  if (odd && !m_parentCountsPad) m_parent->GrowSize(1);
  if (!odd && m_parentCountsPad) m_parent->ShrinkSize(1);
  m_parentCountsPad = odd;
}

void tag::Write(TNiffBytes& out) const {
  out.push_back(m_id);
  out.push_back(m_size);
}

void tag::WritePad(TNiffBytes& out) const {
  if (m_size & 1) out.push_back(0);
}

void finlist::Write(TNiffBytes& out) const {
  chunk::Write(out);
  AppendU32(out, m_type);
  for (const auto& child : m_children) child->Write(out);
  WritePad(out);
}

chunk* finlist::AddChild(std::unique_ptr<chunk> child) {
  chunk* raw = child.get();
  raw->m_parent = this;
  // Records the parity at insertion, so GrowContent corrects the parents only when it changes.
  raw->m_parentCountsPad = (raw->m_size & 1) != 0;
  m_children.push_back(std::move(child));
  GrowSize(raw->GetTotalSize());
  return raw;
}
