// The forms layer on Qt: clipboard, mouse pointer, text box and label.
#include "forms/Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QThread>
#include <limits>

namespace vessa::forms {

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

QColor ColorFromValue(std::uint32_t value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::uint32_t ValueFromColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
         static_cast<std::uint32_t>(color.blue()) << 16;
}

void RunOnGuiThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

std::u16string GetClipboardText() {
  std::u16string text;
  RunOnGuiThread([&] { text = FromQString(QGuiApplication::clipboard()->text()); });
  return text;
}

void SetClipboardText(std::u16string_view text) {
  QString copy = ToQString(text);
  RunOnGuiThread([&] { QGuiApplication::clipboard()->setText(copy); });
}

namespace {
// Whether our hourglass is on Qt's override-cursor stack; touched on the GUI thread only.
bool g_hourglass = false;
}  // namespace

void SetMousePointer(MousePointer pointer) {
  RunOnGuiThread([pointer] {
    if (pointer == MousePointer::Hourglass && !g_hourglass) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      g_hourglass = true;
    } else if (pointer == MousePointer::Default && g_hourglass) {
      QGuiApplication::restoreOverrideCursor();
      g_hourglass = false;
    }
  });
}

MousePointer CurrentMousePointer() {
  bool busy = false;
  RunOnGuiThread([&] { busy = g_hourglass; });
  return busy ? MousePointer::Hourglass : MousePointer::Default;
}

QString PlainToolTip(std::u16string_view text) {
  QString q = ToQString(text);
  if (!Qt::mightBeRichText(q)) return q;
  return "<p style='white-space:pre-wrap'>" + q.toHtmlEscaped() + "</p>";
}

std::u16string BoundedText(std::u16string_view text, std::size_t maxChars, std::size_t maxLines) {
  std::size_t end = 0, lines = 1;
  while (end < text.size() && end < maxChars) {
    if (text[end] == u'\n' && ++lines > maxLines) break;
    ++end;
  }
  if (end == text.size()) return std::u16string(text);
  // Never split a surrogate pair.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  std::u16string out(text.substr(0, end));
  while (!out.empty() && (out.back() == u'\r' || out.back() == u'\n')) out.pop_back();
  return out + u"\n…";
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
}

void TextBox::SetText(std::u16string_view text) {
  setText(ToQString(text));
  setCursorPosition(0);
}

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void MultiLineTextBox::SetText(std::u16string_view text) {
  m_text = text;
  m_shownStale = !isVisible();
  if (!m_shownStale) setPlainText(ToQString(m_text));
}

void MultiLineTextBox::showEvent(QShowEvent* event) {
  if (m_shownStale) {
    m_shownStale = false;
    setPlainText(ToQString(m_text));
  }
  QPlainTextEdit::showEvent(event);
}

void TextBox::SetColors(std::uint32_t backColor, std::uint32_t foreColor) {
  QPalette pal = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, ColorFromValue(backColor));
    pal.setColor(group, QPalette::Text, ColorFromValue(foreColor));
  }
  setPalette(pal);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DblClick();
}

void Frame::paintEvent(QPaintEvent* event) {
  if (!title().isEmpty()) {
    QGroupBox::paintEvent(event);
    return;
  }
  // The etched line of a frame: a shadow line with a highlight line one pixel below and
  // to the right of it. (Styles draw a caption-less group box lower, leaving room for a
  // caption that is not there.)
  QPainter painter(this);
  const QRect line = rect().adjusted(0, 0, -2, -2);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(line);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(line.translated(1, 1));
}

Label::Label(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // Moves without a pressed button reach the label only with tracking on.
  setMouseTracking(true);
}

void Label::SetForeColor(std::uint32_t color) {
  m_foreColor = color;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, ColorFromValue(color));
  setPalette(pal);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
  QLabel::mouseReleaseEvent(event);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove();
  event->accept();  // a move over the label is not a move over the window's surface
}

}  // namespace vessa::forms
