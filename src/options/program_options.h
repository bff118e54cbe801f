#pragma once
// The program's option table: the "Program Preferences" tree (pages,
// groups, items and their controls) and the settings the program keeps for
// itself. Both run once at start-up, before any document exists.
class IPropertiesOwner;

// Replaces the owner's preference set with the program preferences.
void DefineProgramPreferencesTree(IPropertiesOwner& owner);
// Replaces the owner's setting set with the program settings.
void RegisterProgramOptions(IPropertiesOwner& owner);

// The owner of the program options (the application object), reachable
// from every layer; null before start-up sets it and after it has gone.
IPropertiesOwner* GetProgramOptions();
void SetProgramOptions(IPropertiesOwner* owner);
