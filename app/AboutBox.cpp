// The About box.
#include "app/AboutBox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace vessa {

// Builds the About box around the version set by the build: ShowAboutBox shows AboutText, which
// takes its number from ProgramVersion.
QString ProgramVersion() {
  return QStringLiteral(VESSA_VERSION);
}

QString AboutText() {
  return QCoreApplication::translate("AboutBox",
                                     "Vessa %1\n把分享链接或提取码变成文件名、SHA1 和三个下载链接。")
      .arg(ProgramVersion());
}

void ShowAboutBox(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QCoreApplication::translate("AboutBox", "关于 Vessa"),
                  AboutText(), QMessageBox::Ok, parent);
  box.setObjectName("AboutBox");
  // Keeps Qt from guessing at rich text, so the line break shows as written.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace vessa
