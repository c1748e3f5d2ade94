// Writing the settings file back: the settings as the dialog edits them, checked field by
// field, written into the file's own text (only what changed is edited), saved atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"
#include "workflow/Settings.h"

namespace vessa {

/// The settings as a form edits them: the texts of Settings, the code page as written
/// (empty: the locale's) and the download manager's fields as texts (no host: none).
struct SettingsForm {
  Settings Values;  ///< the text settings (SettingsTextKeys); the rest is ignored
  std::u16string CodePage;
  std::u16string ManagerScheme = u"http";
  std::u16string ManagerHost;
  std::u16string ManagerPort = u"6800";
  std::u16string ManagerPath = u"/jsonrpc";
  std::u16string ManagerSecret;
};

/// The settings file as found: its text, its parsed object and what the reader made of it.
struct SettingsDocument {
  std::string Path;
  bool Exists = false;
  std::u16string Text;
  Value Object;              ///< the parsed top-level object; Nothing when there is none
  bool HasComments = false;  ///< the file holds comments
  bool ManagerRead = true;   ///< "downloadManager" is absent or gives the form's fields
  SettingsResult Loaded;     ///< the reader's outcome (defaults when the file is missing)
  SettingsForm Form;         ///< the form the file gives (defaults where it fails)

  /// Whether a save keeps a copy of the file first: where it has comments, or does not
  /// parse and is replaced.
  bool KeepsBackup() const { return HasComments || (Exists && !Object.AsDictionary()); }
};

/// Reads the document at path; a missing file gives the defaults with Exists false.
/// Files larger than kMaxSettingsBytes are refused as unreadable.
SettingsDocument ReadSettingsDocument(const std::string& path);

/// The fields of a form that a check can refuse.
enum class SettingsField { ApiHost, Checksum, CodePage, ManagerScheme, ManagerPort };

struct FieldProblem {
  SettingsField Field;
  SettingsProblem Problem;
  bool operator==(const FieldProblem&) const = default;
};

/// The reader's checks, field by field; empty when every field is acceptable.
std::vector<FieldProblem> ValidateSettingsForm(const SettingsForm& form);

/// The file's text with the form written into it: a key whose value the form changed is
/// edited where it stands, in the form it has (a URL stays a URL, an object an object),
/// a changed key the file lacks is added at the end unless it is at its default, and all
/// else (comments, order, blank lines, unknown keys) stays byte for byte. An empty code
/// page and a download manager without a host remove their keys. A missing file, or one
/// that does not parse, gives a new text of the keys that are not at their defaults.
/// Nullopt for a file that parses where the scan of its layout stops (a number the
/// parser reads more leniently, say).
std::optional<std::u16string> EditSettingsText(const SettingsDocument& doc, const SettingsForm& form);

/// The reader's verdict on the text a save of the form would write; for a file that
/// EditSettingsText cannot follow, the place in it to fix by hand.
SettingsResult CheckSettingsForm(const SettingsForm& form, const SettingsDocument& doc,
                                 const std::string& path);

struct SaveOutcome {
  bool Ok = false;
  std::string Error;       ///< what failed and where
  std::string BackupPath;  ///< the copy of the earlier file, when one was kept
};

/// Writes text (as UTF-8) to path with WriteFileAtomically, as a file of mode 0600; a
/// symbolic link is written through to the file it names, anything else that is not a
/// regular file is refused. The folder is created (mode 0700) when missing. With
/// keepBackup the earlier bytes are first copied to path + ".bak" (0600), a file of its
/// own that replaces whatever had that name.
SaveOutcome SaveSettingsFile(const std::string& path, std::u16string_view text, bool keepBackup);

}  // namespace vessa
