// Loading and saving the settings record: the settings store at start and exit, and the export file.
#pragma once

#include <string>

#include "engine/settings/app_settings.h"
#include "platform/ini_codec.h"
#include "platform/settings_store.h"

// Fills the record from the store (start-up). `defaultMemoryLimitText` replaces a stored "TBD" when it
// is not empty. The folder in CurrentDir is only remembered, never made the process's current folder,
// so relative paths given to the program keep their meaning. Loaded values are brought into their
// working ranges.
void LoadSettingsFromStore(AppSettings& settings, const platform::SettingsStore& store,
                           const std::string& defaultMemoryLimitText);

// Writes the record to the store (exit), removing rule and extract entries above the new totals.
void SaveSettingsToStore(const AppSettings& settings, platform::SettingsStore& store);

// Reads an export file into the record: every exported value missing from the file takes its default;
// the rule and extract lists are replaced only when the file holds at least one entry of them.
void ImportSettings(AppSettings& settings, const platform::IniFile& file, const std::string& defaultMemoryLimitText);

// The file holds at least one of the values an export writes ("Warning" of section "General", a value of
// section "Settings", a rule or extract entry or total): random bytes or another program's INI file hold
// none, and importing one would reset every setting to its default.
bool HoldsExportedValues(const platform::IniFile& file);

enum class ImportOutcome { kImported, kUnreadable, kNotAnExport };
// Reads the export file at `path` into the record (ImportSettings). The record is left as it was when the
// file cannot be read or holds none of the exported values.
ImportOutcome ImportSettingsFile(AppSettings& settings, const std::string& path,
                                 const std::string& defaultMemoryLimitText);

// Writes the export file's sections, in order, into an empty file. False when a value could not be
// written (a line break in it); the file then lacks that value.
bool ExportSettings(const AppSettings& settings, platform::IniFile& file);

// The export file holds one value per line, while a saved extract entry may hold line breaks (its filter
// is multi-line): its "ExtractRules" values are written with backslash, CR and LF as "\\", "\r" and
// "\n", and read back with that undone (any other backslash pair is kept as it stands). The settings
// store keeps the entries as they are.
std::string EscapeExportValue(const std::string& value);
std::string UnescapeExportValue(const std::string& value);
