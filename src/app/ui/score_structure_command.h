#pragma once
// Score Structure: the open score documents as a structure, edited in the
// dialog, then made into new documents.
class CMainFrame;

void RunScoreStructureCommand(CMainFrame& frame);
