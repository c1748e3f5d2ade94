// plain-window: the main window's widgets, captions, places and fonts built with plain
// Qt widgets from the window's stored definition, and the same first-paint report as
// `vessa --first-paint-report`: the floor that vessa's start-up is measured against.
// Usage: plain-window [DEFINITION]   (default: app/frmVessa.frm of the source tree)
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <cstdio>

#include "bench/window/FirstPaintReport.h"

namespace {

using Section = QMap<QString, QString>;

// "key = value" lines under "[Name]" headers; quotes around a value are dropped.
QList<std::pair<QString, Section>> ReadDefinition(const QString& path) {
  // Sections are kept in a list, in file order, because main creates widgets in that order and a
  // parent has to exist before its children. A file that can't be opened gives an empty list,
  // which main reports with exit status 2.
  QFile file(path);
  QList<std::pair<QString, Section>> sections;
  if (!file.open(QIODevice::ReadOnly)) return sections;
  for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('#') || line.isEmpty()) continue;
    if (line.startsWith('[')) {
      sections.append({line.mid(1, line.size() - 2), {}});
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // Skips lines without "=" and keys ahead of the first header; last() below needs a section to
    // be there.
    if (eq < 0 || sections.isEmpty()) continue;
    QString value = line.mid(eq + 1).trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    sections.last().second.insert(line.left(eq).trimmed(), value);
  }
  return sections;
}

// `font "Tahoma" 9 [bold]`, with the families vessa puts behind a face this desktop lacks.
QFont FontOf(const QString& text, const QFont& fallback) {
  // For example, font "Tahoma" 9 bold gives the family Tahoma, 9 points and bold. Text that
  // doesn't match, such as an absent key, keeps the fallback's face, size and weight.
  static const QRegularExpression pattern(R"re(^font "([^"]*)" ([0-9.]+)( bold)?)re");
  const QRegularExpressionMatch m = pattern.match(text);
  QFont font = fallback;
  if (m.hasMatch()) {
    font = QFont(m.captured(1));
    font.setPointSizeF(m.captured(2).toDouble());
    font.setBold(!m.captured(3).isEmpty());
  }
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  families << "Tahoma"
           << "Liberation Sans"
           << "DejaVu Sans"
           << "WenQuanYi Micro Hei";
  // Keeps the first of equal names, so the requested face stays in front and the others serve as
  // substitutes.
  families.removeDuplicates();
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const auto sections = ReadDefinition(args.size() > 1 ? args[1] : QStringLiteral(VESSA_WINDOW_DEFINITION));
  if (sections.isEmpty()) {
    std::fputs("plain-window: cannot read the window's definition\n", stderr);
    return 2;
  }

  QWidget window;
  // Widgets by section name, for finding parents. An unknown or absent parent name falls back to
  // the window.
  QMap<QString, QWidget*> parents{{"frmVessa", &window}};
  for (const auto& [name, s] : sections) {
    const QString kind = s.value("kind");
    // The form's section has to come before the widgets that name no font of their own, since they
    // take their parent's font when they are created.
    if (kind == "Form") {
      window.setFixedSize(s.value("clientwidth").toInt(), s.value("clientheight").toInt());
      window.setFont(FontOf(s.value("font"), window.font()));
      window.setWindowTitle(name);
      continue;
    }
    QWidget* parent = parents.value(s.value("parent"), &window);
    QWidget* widget = nullptr;
    // Any kind not named here becomes a line edit, as does a TextBox that isn't multiline.
    if (kind == "GoldButton")
      widget = new QPushButton(s.value("caption"), parent);
    else if (kind == "Label")
      widget = new QLabel(s.value("caption"), parent);
    else if (kind == "Frame")
      widget = new QGroupBox(s.value("caption"), parent);
    else if (kind == "TextBox" && s.value("multiline") == "True")
      widget = new QPlainTextEdit(parent);
    else
      widget = new QLineEdit(s.value("text"), parent);
    widget->setObjectName(name);
    // Positions are relative to the parent widget, so those inside a frame count from its corner.
    // A missing number reads as 0.
    widget->setGeometry(s.value("left").toInt(), s.value("top").toInt(), s.value("width").toInt(),
                        s.value("height").toInt());
    widget->setFont(FontOf(s.value("font"), parent->font()));
    // Children appear when the window is shown unless they were hidden explicitly before.
    if (s.value("visible") == "False") widget->hide();
    parents.insert(name, widget);
  }

  plain::FirstPaintReport report;
  window.installEventFilter(&report);
  window.show();
  // Runs after show(), as the frame's size isn't known earlier. Both the rectangle and move()
  // include the frame: an 800x600 frame on a 1920x1080 area at the origin goes to 560,240.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  return app.exec();
}
