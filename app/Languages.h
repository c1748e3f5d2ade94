// Languages: which texts a locale gets, the translators for Qt's own strings and the
// program's, and the window's texts and message boxes passed through them.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "forms/Dialogs.h"

class QCoreApplication;
class QTranslator;

namespace vessa {

class frmVessa;

/// The locale that decides the language of messages: LC_ALL, else LC_MESSAGES, else
/// LANG (the first one set and not empty); "C" when none is.
std::string MessagesLocale();

/// Whether the locale keeps the program's Chinese texts as they are: zh*, C (C.UTF-8 and
/// the like) and POSIX. Every other locale gets the English translation.
bool KeepsChineseTexts(std::string_view locale);

/// What InstallTranslators installed (owned by the application); null where nothing.
struct LoadedTranslations {
  QTranslator* QtStrings = nullptr;  ///< Qt's own strings in Chinese
  QTranslator* English = nullptr;    ///< the program's English translation
};

/// Where the locale keeps the Chinese texts, installs Qt's own Chinese translation (from
/// Debian's Qt translations, when present); elsewhere the program's English one, beside
/// Qt's built-in English.
LoadedTranslations InstallTranslators(QCoreApplication& app, const std::string& locale);

/// A text of the window (context "frmVessa") in the installed language.
QString WindowText(std::u16string_view text);

/// Puts the window's captions, labels and tooltips through the installed translation.
/// With no translation installed every text stays exactly as it is.
void TranslateWindow(frmVessa& window);

/// Message boxes through the installed translation (context "Messages"), then on to
/// another Dialogs. The prompt of a service failure is translated by its prefix.
class TranslatedDialogs : public Dialogs {
 public:
  explicit TranslatedDialogs(Dialogs& inner) : m_inner(inner) {}
  void MsgBox(std::u16string_view prompt, int style = vbOKOnly, std::u16string_view title = {}) override;
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view title = {},
                          std::u16string_view defaultText = {}) override;
  void SetHourglass(bool busy) override { m_inner.SetHourglass(busy); }

 private:
  Dialogs& m_inner;
};

}  // namespace vessa
