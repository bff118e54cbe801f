#pragma once
// The document's option table: the "Document Preferences" tree of a score
// document. Every item is kept in the VAZ file, never in the settings file,
// and starts at its default.
#include <string>
#include <vector>

class IPropertiesOwner;

// Replaces the owner's preference set with the document preferences; the
// font-name lists offer the installed font faces.
void DefineDocumentPreferencesTree(IPropertiesOwner& owner);
// The same with the given font faces in the font-name lists.
void DefineDocumentPreferencesTree(IPropertiesOwner& owner,
                                   const std::vector<std::string>& fontFaces);
