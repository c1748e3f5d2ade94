// Writing the settings file back: the settings as the dialog edits them, composed into
// JSON over the file's own object (keys it does not know are kept), and saved atomically.
#pragma once

#include <string>
#include <string_view>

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
  bool HasComments = false;  ///< comments are not kept when the file is written back
  SettingsResult Loaded;     ///< the reader's outcome (defaults when the file is missing)
  SettingsForm Form;         ///< the form the file gives (defaults where it fails)
};

/// Reads the document at path; a missing file gives the defaults with Exists false.
/// Files larger than kMaxSettingsBytes are refused as unreadable.
SettingsDocument ReadSettingsDocument(const std::string& path);

/// Whether JSON text holds a "//" or "/*" comment outside its strings.
bool HasJsonComments(std::u16string_view text);

/// The JSON text of the form, one key per line: the entries of original (when it is an
/// object) in their order with the form's values in place of the known ones, then the
/// known keys it lacks. An empty code page and a download manager without a host remove
/// their keys.
std::u16string ComposeSettingsJson(const SettingsForm& form, const Value& original);

/// The reader's verdict on the composed text: its messages and warnings exactly.
SettingsResult CheckSettingsForm(const SettingsForm& form, const Value& original, const std::string& path);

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
