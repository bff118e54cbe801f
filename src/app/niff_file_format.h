#pragma once
// The NIFF and FFIN exporters as the score document's exports for save
// types 4 (NIFF, one file per score part) and 5 (FFIN, one file).
// Registered once at start-up, with the NIFF import that opens ".nif" files.
void RegisterNiffFileFormats();
