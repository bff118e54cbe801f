#pragma once
// The grace-note and jump-sign tables, fitted to crops of drawn corpus
// pages (see symbol_training.cpp). Needs a QGuiApplication.
#include <string>
#include <vector>

// Writes grace_note_table.inc and jump_sign_table.inc into `out` from the
// scores' pages; 0 when written, 1 when a score cannot be read or a table
// written.
int TrainSymbolTables(const std::string& out, const std::vector<std::string>& scores);
