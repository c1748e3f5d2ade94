// The browser automation object on QDesktopServices.
#include "platform/automation/BrowserObject.h"

#include <QDesktopServices>
#include <QUrl>

#include "forms/Forms.h"
#include "text/RuntimeError.h"

namespace vessa {

// Hands a page address to the desktop: the member name and argument count are checked first and
// throw before anything opens, and the empty value comes back whatever the desktop did.
AutoValue BrowserObject::Call(std::u16string_view name, std::span<AutoValue* const> args) {
  if (!SameMemberName(name, u"Navigate")) throw RuntimeError(err::NoSuchMember);
  if (args.empty()) throw RuntimeError(err::WrongArgumentCount);
  QUrl url(forms::ToQString(ArgText(args[0])));
  forms::RunOnGuiThread([&] { QDesktopServices::openUrl(url); });
  return {};
}

void BrowserObject::Let(std::u16string_view name, const AutoValue& value) {
  if (!SameMemberName(name, u"Visible")) throw RuntimeError(err::NoSuchMember);
  // Any nonzero integer counts as true, -1 as well as 1; a text throws and leaves the flag as it
  // was.
  m_visible = ArgInteger(&value) != 0;
}

void RegisterBrowserObject(AutomationRegistry& registry) {
  registry.Register(std::u16string(kBrowserProgId), [] { return std::make_unique<BrowserObject>(); });
}

}  // namespace vessa
