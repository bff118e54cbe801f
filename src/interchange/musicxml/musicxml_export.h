#pragma once
// The MusicXML export as the program and its tools call it.
#include <string>

class CScore;
class IProgress;

// Lays out the system lines of every part again, so that the print
// elements read current values. Runs on the thread that owns the score's
// views (the main thread), before any export of the score starts.
void PrepareMusicXmlExport(CScore& score);

// Writes score part `partIndex` of the score as a MusicXML 1.1 partwise
// file: to `path` when the score has one part, else to `path` with
// "_partN" before its extension. False, with a sentence for the user in
// *error, when nothing was written (the old file stays). The program's
// options decide the layout elements.
bool ExportMusicXmlPart(CScore& score, int partIndex, const std::string& path, std::string* error,
                        IProgress* progress = nullptr);
