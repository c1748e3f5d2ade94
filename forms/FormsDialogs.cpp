// Qt message box, input box and hourglass for the core's dialogs interface. The core may
// call from a worker thread (the query runs off the GUI thread); boxes always open on
// the GUI thread, which the caller waits for.
#include "forms/FormsDialogs.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <limits>

#include "forms/Forms.h"

namespace vessa::forms {

FormsDialogs::FormsDialogs(std::u16string appTitle, QWidget* parent)
    : m_appTitle(std::move(appTitle)), m_parent(parent) {}

QMessageBox::Icon FormsDialogs::IconForStyle(int style) {
  switch (style & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

void FormsDialogs::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  // Prompts may quote outside text (a reply's message, a parser's error text): shown as
  // plain text, and bounded so that a huge one still gives a usable box.
  QString qPrompt = ToQString(BoundedText(prompt));
  QString qTitle = ToQString(title.empty() ? std::u16string_view(m_appTitle) : title);
  RunOnGuiThread([&] {
    QMessageBox box(IconForStyle(style), qTitle, qPrompt, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    if (m_hook) {
      m_hook(ModalBox{ModalBox::Message,
                      FromQString(box.text()),
                      box.textFormat(),
                      FromQString(box.windowTitle()),
                      box.icon(),
                      {}});
      return;
    }
    box.exec();
  });
}

std::u16string FormsDialogs::InputBox(std::u16string_view prompt, std::u16string_view title,
                                      std::u16string_view defaultText) {
  std::u16string result;
  QString qPrompt = ToQString(BoundedText(prompt));
  QString qTitle = ToQString(title.empty() ? std::u16string_view(m_appTitle) : title);
  QString qDefault = ToQString(defaultText);
  RunOnGuiThread([&] {
    QInputDialog box(m_parent);
    box.setWindowTitle(qTitle);
    box.setLabelText(qPrompt);
    box.setTextValue(qDefault);
    // The dialog's prompt is a label of its own, made by setLabelText.
    QLabel* label = box.findChild<QLabel*>();
    if (label) label->setTextFormat(Qt::PlainText);
    if (QLineEdit* edit = box.findChild<QLineEdit*>()) edit->setMaxLength(std::numeric_limits<int>::max());
    if (m_hook) {
      result = m_hook(ModalBox{ModalBox::Input, FromQString(box.labelText()),
                               label ? label->textFormat() : Qt::AutoText, FromQString(box.windowTitle()),
                               QMessageBox::NoIcon, FromQString(box.textValue())});
      return;
    }
    if (box.exec() == QDialog::Accepted) result = FromQString(box.textValue());
  });
  return result;
}

void FormsDialogs::SetHourglass(bool busy) {
  SetMousePointer(busy ? MousePointer::Hourglass : MousePointer::Default);
}

}  // namespace vessa::forms
