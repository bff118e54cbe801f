#pragma once
// The NIFF and FFIN export as the program and its tools call it. NIFF
// (version 6b, 32-bit string offsets) holds one score part per file; FFIN
// (version 1.0, 16-bit offsets) holds the whole score in one file. Every
// file is composed in memory and replaces its target as a whole.
#include <string>

#include "interchange/niff/niff_chunk.h"

class CScore;

// Lays out the system lines of every part again; runs on the thread that
// owns the score's views, before the export reads the layout.
void PrepareNiffExport(CScore& score);

// Writes every score part of the score as NIFF: to `path` when the score has
// one part, else part i to `path` with "_part<i+1>" before its extension.
// Stops at the first part that fails; false, with a sentence for the user in
// *error naming that part's file, when a file was not written.
bool ExportNiff(CScore& score, const std::string& path, std::string* error);

// Writes the whole score as one FFIN file; false with a sentence in *error
// when it was not written (an existing file stays as it was).
bool ExportFfin(CScore& score, const std::string& path, std::string* error);

// The bytes of one file without writing them: score part `partIndex` as
// NIFF, or with partIndex -1 the whole score as FFIN.
bool ComposeNiffFile(CScore& score, int partIndex, TNiffBytes* out, std::string* error);
