#pragma once
// The CD writer (command 34103): the saved scores go to the CD-writer
// library, a separate component looked up by name when the command runs,
// which asks back for each score as a MIDI file. Without the library the
// command says so (message 34104; 34105 when its entry is missing).
#include <cstdint>
#include <string>
#include <vector>

class CNotevander4App;

// The paths of the open score documents that have one, in the order of the
// score template (unsaved documents are left out).
std::vector<std::string> ScorePathsForCd(const CNotevander4App& app);

// The command: modified scores are offered for saving first (Cancel ends
// it), then the library is called over the window (null: none).
void RunCdWriter(CNotevander4App& app, void* window);

// The library's call back: the score of `scorePath` (open, or opened and
// closed again for it) written as a MIDI file to `targetPath`; non-zero
// when it was written.
int32_t ExportScoreForCd(const char* scorePath, const char* targetPath);
