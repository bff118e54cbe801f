#pragma once
// Conversion between the Windows-1252 bytes stored in the program's files
// (VAZ, legacy records, NIFF, libraries) and the UTF-8 strings used in memory.
// Every file format converts at its stream boundary through these two calls.
#include <string>
#include <string_view>

namespace nv {

// Each byte becomes one character; the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value so that a round trip keeps them.
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters without a Windows-1252 byte become '?'; malformed UTF-8
// sequences become '?' one byte at a time.
std::string Utf8ToCp1252(std::string_view text);

// The UTF-8 text of a fixed field of Windows-1252 bytes, up to its first NUL.
std::string FixedFieldText(const char* field, size_t size);
// What a fixed field of `size` Windows-1252 bytes keeps of a UTF-8 text, as
// UTF-8: up to the first NUL, at most `size` characters.
std::string KeptInFixedField(std::string_view utf8, size_t size);

// The first `chars` characters of a UTF-8 text (continuation bytes belong to
// the character before them); a Windows-1252 field of `chars` bytes holds
// as much.
std::string_view FirstUtf8Chars(std::string_view utf8, size_t chars);
// The text without its last UTF-8 character (continuation bytes and all).
std::string_view WithoutLastUtf8Char(std::string_view utf8);

}  // namespace nv
