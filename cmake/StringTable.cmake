# cmake -DIN=<strings.txt> -DOUT_CPP=<cpp file> -DOUT_H=<header> -P StringTable.cmake
# Compiles the string table in: the file's text as a byte array
# `kStringTableText` (NUL-terminated), and one constant per named string
# ("<id><TAB>IDS_NAME<TAB><text>") in a header, so that the code and the
# table never disagree on an id.
file(READ "${IN}" hex HEX)
# Character literals, so that bytes above 0x7f (UTF-8 texts) fit a char.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "('[^']+','[^']+','[^']+','[^']+','[^']+','[^']+','[^']+','[^']+',)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT_CPP}.tmp" "// Generated from ${IN}; do not edit.\nextern const char kStringTableText[];\nconst char kStringTableText[] = {\n${bytes}0x00};\n")
file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_CPP}.tmp")

file(STRINGS "${IN}" lines REGEX "^[0-9]+\tIDS_[A-Z0-9_]+\t")
set(header "#pragma once\n// Generated from resources/strings.txt; do not edit.\n#include <cstdint>\n\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9]+)\t(IDS_[A-Z0-9_]+)\t" _ "${line}")
  string(APPEND header "inline constexpr uint32_t ${CMAKE_MATCH_2} = ${CMAKE_MATCH_1};\n")
endforeach()
file(WRITE "${OUT_H}.tmp" "${header}")
file(COPY_FILE "${OUT_H}.tmp" "${OUT_H}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_H}.tmp")
