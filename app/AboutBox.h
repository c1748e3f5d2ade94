// The About box: the program's name, version and what it does.
#pragma once

#include <QString>

class QWidget;

namespace vessa {

/// The version the build was configured with (the project's version).
QString ProgramVersion();
/// The About box's text.
QString AboutText();
/// Shows the About box, modal to parent.
void ShowAboutBox(QWidget* parent);

}  // namespace vessa
