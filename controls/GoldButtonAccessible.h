// What a GoldButton tells assistive technology: the button role, its caption as name,
// its enabled state. It offers no action: the button is worked with the mouse alone.
#pragma once

namespace vessa {

/// Installs the accessibility factory for GoldButton; once per process.
void InstallGoldButtonAccessibility();

}  // namespace vessa
