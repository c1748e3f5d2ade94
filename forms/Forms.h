// The forms layer on Qt: text conversion, colours, clipboard, the application's mouse
// pointer, and the text box, label and control array the windows are made of.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::forms {

QString ToQString(std::u16string_view text);
std::u16string FromQString(const QString& text);

/// A colour value 0x00BBGGRR (red in the lowest byte) as a Qt colour.
QColor ColorFromValue(std::uint32_t value);
/// A Qt colour as a colour value 0x00BBGGRR.
std::uint32_t ValueFromColor(const QColor& color);

/// The clipboard's text; empty when it holds none.
std::u16string GetClipboardText();
/// Puts the text on the clipboard as text.
void SetClipboardText(std::u16string_view text);

enum class MousePointer { Default, Hourglass };
/// The application's mouse pointer over all its windows until reset. Safe from any thread;
/// the change happens on the GUI thread.
void SetMousePointer(MousePointer pointer);
MousePointer CurrentMousePointer();

/// Runs fn on the GUI thread and waits for it; runs it at once when already there.
void RunOnGuiThread(const std::function<void()>& fn);

/// A tooltip that shows the text as it stands: Qt takes a tooltip that looks like markup
/// for rich text, so such a text is escaped (spaces and line breaks kept).
QString PlainToolTip(std::u16string_view text);

/// A text as a message box shows it: at most maxChars characters and maxLines lines from
/// its beginning; a longer text ends in a line holding the elision mark "…".
std::u16string BoundedText(std::u16string_view text, std::size_t maxChars = 2000, std::size_t maxLines = 25);

/// A text box with a double-click notification. Text and tooltip are QLineEdit's, without
/// its length limit; a text set from code shows its beginning.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextBox(QWidget* parent = nullptr);
  std::u16string Text() const { return FromQString(text()); }
  void SetText(std::u16string_view text);
  void SetToolTip(std::u16string_view text) { setToolTip(PlainToolTip(text)); }
  /// Background and text colour as colour values.
  void SetColors(std::uint32_t backColor, std::uint32_t foreColor);

 signals:
  void DblClick();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

/// A multi-line text box whose text comes back exactly as it was set: a no-break space, a
/// line or paragraph separator, CR LF and a lone CR stay what they are. What it shows is
/// filled only while it is visible, so a large hidden text costs no layout.
class MultiLineTextBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MultiLineTextBox(QWidget* parent = nullptr);
  const std::u16string& Text() const { return m_text; }
  void SetText(std::u16string_view text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::u16string m_text;
  bool m_shownStale = false;
};

/// A frame around a group of controls. Without a caption its etched border runs along the
/// edges of its rectangle.
class Frame : public QGroupBox {
  Q_OBJECT
 public:
  explicit Frame(const QString& caption, QWidget* parent = nullptr) : QGroupBox(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A label with click and mouse-move notifications and a text colour; its text is plain.
class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  void SetForeColor(std::uint32_t color);
  std::uint32_t ForeColor() const { return m_foreColor; }

 signals:
  void Click();
  void MouseMove();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::uint32_t m_foreColor = 0;
};

/// Like controls reached by a 0-based index; notifications carry the index.
template <class T>
class ControlArray {
 public:
  void Add(T* control) { m_items.push_back(control); }
  T* operator()(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
  int Count() const { return static_cast<int>(m_items.size()); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<T*> m_items;
};

}  // namespace vessa::forms
