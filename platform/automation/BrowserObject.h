// The browser automation object "InternetExplorer.Application": Visible and Navigate,
// opening the page in the desktop's web browser (QDesktopServices::openUrl).
#pragma once

#include "platform/automation/Automation.h"

namespace vessa {

inline constexpr std::u16string_view kBrowserProgId = u"InternetExplorer.Application";

class BrowserObject : public AutomationObject {
 public:
  /// Navigate(url) opens the page; the result of opening is not reported.
  AutoValue Call(std::u16string_view name, std::span<AutoValue* const> args) override;
  /// Visible: stored only, the desktop's browser shows itself.
  void Let(std::u16string_view name, const AutoValue& value) override;

  bool Visible() const { return m_visible; }

 private:
  bool m_visible = false;
};

/// Registers "InternetExplorer.Application".
void RegisterBrowserObject(AutomationRegistry& registry);

}  // namespace vessa
