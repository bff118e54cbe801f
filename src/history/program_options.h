#pragma once
// The program's option table: the "Program Preferences" tree (pages,
// groups, items and their controls) and the settings the program keeps for
// itself. Both run once at start-up, before any document exists.
class IPropertiesOwner;

// Replaces the owner's preference set with the program preferences.
void DefineProgramPreferencesTree(IPropertiesOwner& owner);
// Replaces the owner's setting set with the program settings.
void RegisterProgramOptions(IPropertiesOwner& owner);
