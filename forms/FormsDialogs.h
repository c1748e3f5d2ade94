// The dialogs the core calls, on Qt: message box, input box and the hourglass pointer,
// with a hook through which tests answer the modal boxes.
#pragma once

#include <QMessageBox>
#include <functional>
#include <string>

#include "forms/Dialogs.h"

namespace vessa::forms {

/// A modal box as it was about to show, read back from the widget that would show it.
struct ModalBox {
  enum Kind { Message, Input } kind = Message;
  std::u16string prompt;                  ///< the text shown (a long one bounded, see BoundedText)
  Qt::TextFormat format = Qt::PlainText;  ///< how the box renders the prompt
  std::u16string title;                   ///< the title shown: the application's title when none was given
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::u16string defaultText;  ///< input boxes only
};

/// Answers a modal box instead of showing it; the result is the input box's text.
using ModalHook = std::function<std::u16string(const ModalBox&)>;

class FormsDialogs : public Dialogs {
 public:
  /// Boxes are modal to parent (may be null) and show appTitle when given no title.
  explicit FormsDialogs(std::u16string appTitle, QWidget* parent = nullptr);

  void MsgBox(std::u16string_view prompt, int style = vbOKOnly, std::u16string_view title = {}) override;
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view title = {},
                          std::u16string_view defaultText = {}) override;
  void SetHourglass(bool busy) override;

  /// Test hook: while set, boxes are built and handed to it instead of being shown.
  void SetModalHook(ModalHook hook) { m_hook = std::move(hook); }
  void SetParent(QWidget* parent) { m_parent = parent; }

  /// The icon a message box style shows.
  static QMessageBox::Icon IconForStyle(int style);

 private:
  std::u16string m_appTitle;
  QWidget* m_parent;
  ModalHook m_hook;
};

}  // namespace vessa::forms
