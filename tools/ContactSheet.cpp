// vessa-contactsheet: renders the looks of GoldButton (up, hover, pressed, disabled) for a
// set of configurations into one PNG, on Qt's offscreen platform with a classic palette.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/GoldButton.h"

namespace {

using namespace vessa;

// Makes a fresh GoldButton for each cell, brings it into a look by mouse events or by disabling
// it, and paints its surface image onto a sheet with one row per configuration and one column per
// look. main checks the arguments, starts Qt, makes the skin and icon pictures, fills the table of
// rows, then draws, enlarges and saves the sheet. In Render a row's text entries are read as
// properties first, its setup function adds pictures next, and the look comes last. The sizes here
// are pixels before the enlargement by kScale.
constexpr int kCellW = 112, kCellH = 25, kGap = 8, kLabelW = 250, kHeaderH = 22, kScale = 2;

// Fixed colours keep the sheet independent of the desktop's theme. main also takes the sheet's
// background from here, so buttons and sheet match.
QPalette ClassicPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(212, 208, 200));
  p.setColor(QPalette::Button, QColor(212, 208, 200));
  p.setColor(QPalette::Light, QColor(255, 255, 255));
  p.setColor(QPalette::Midlight, QColor(232, 230, 226));
  p.setColor(QPalette::Dark, QColor(128, 128, 128));
  p.setColor(QPalette::Shadow, QColor(64, 64, 64));
  p.setColor(QPalette::ButtonText, QColor(0, 0, 0));
  p.setColor(QPalette::WindowText, QColor(0, 0, 0));
  return p;
}

// A five-slice skin: flat, thin raised, thin sunken, raised, sunken; a warm gold face.
PicturePtr GeneratedSkin() {
  // Five slices of 23 rows stacked downwards make the height: 5 * 23 = 115.
  QImage skin(82, 115, QImage::Format_RGB32);
  QPainter p(&skin);
  struct Slice {
    QColor faceTop, faceBottom, topLeft, bottomRight;
  };
  const Slice slices[] = {
      {QColor(236, 200, 110), QColor(214, 170, 70), QColor(200, 160, 70), QColor(200, 160, 70)},
      {QColor(244, 212, 124), QColor(218, 176, 76), QColor(255, 240, 190), QColor(150, 110, 30)},
      {QColor(210, 168, 70), QColor(232, 196, 104), QColor(150, 110, 30), QColor(255, 240, 190)},
      {QColor(255, 226, 140), QColor(224, 182, 80), QColor(255, 248, 214), QColor(110, 76, 10)},
      {QColor(196, 152, 56), QColor(224, 186, 96), QColor(110, 76, 10), QColor(255, 248, 214)},
  };
  for (int n = 0; n < 5; ++n) {
    const int s = 23 * n;
    const Slice& sl = slices[n];
    // The gradient spans this slice's own rows, for n = 2 from 46 to 69, so each face starts again
    // at its top colour.
    QLinearGradient face(0, s, 0, s + 23);
    face.setColorAt(0, sl.faceTop);
    face.setColorAt(1, sl.faceBottom);
    p.fillRect(0, s, 82, 23, face);
    // The frame goes over the face, two pixels wide. The bottom and right strips are painted last
    // and so win where they cross the left and top ones.
    p.fillRect(0, s, 82, 2, sl.topLeft);
    p.fillRect(0, s, 2, 23, sl.topLeft);
    p.fillRect(0, s + 21, 82, 2, sl.bottomRight);
    p.fillRect(80, s, 2, 23, sl.bottomRight);
    // Rounded-looking corners: the outermost pixel in the frame's darker tone.
    for (auto [x, y] : {std::pair{0, 0}, {81, 0}, {0, 22}, {81, 22}})
      skin.setPixelColor(x, s + y, QColor(90, 60, 0));
  }
  // Painting must be finished before the image is handed on.
  p.end();
  return StdPicture::FromImage(skin);
}

// A 16 by 16 icon on a magenta background (the mask colour of the sheet).
PicturePtr Icon(QColor color) {
  QImage icon(16, 16, QImage::Format_RGB32);
  icon.fill(QColor(255, 0, 255));
  QPainter p(&icon);
  // Without blended edges each pixel is exactly the background, the outline or the fill, so no
  // mixed magenta tones are left around the disc.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  p.setBrush(color);
  p.drawEllipse(2, 2, 11, 11);
  p.end();
  return StdPicture::FromImage(icon);
}

// One configuration: entries is property text for PropertyBag::FromText, and setup, which may be
// empty, does what is set by calls, such as the pictures.
struct Row {
  const char* label;
  std::string entries;
  std::function<void(GoldButton&)> setup;
  bool designMode = false;
};

// Aims at the widget's centre. sendEvent delivers at once instead of queueing, so the event can
// live on the stack and has been handled on return.
void Send(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
  const QPointF at(w.width() / 2.0, w.height() / 2.0);
  QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

QImage Render(const Row& row, int look) {
  GoldButton button;
  button.setObjectName("GoldButton1");
  button.resize(kCellW, kCellH);
  button.SetAmbientUserMode(!row.designMode);
  auto bag = PropertyBag::FromText(row.entries);
  if (auto* error = std::get_if<ParseError>(&bag)) {
    std::fprintf(stderr, "contactsheet: %s: %s\n", row.label, error->ToString().c_str());
    // A row that does not parse ends the whole run, so no sheet with a gap is written.
    std::exit(1);
  }
  button.ReadProperties(std::get<PropertyBag>(bag));
  if (row.setup) row.setup(button);
  // The numbers are the column indexes of looks in main; 0 is the untouched button.
  switch (look) {
    case 1: Send(button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton); break;
    // No release follows, so the button is still held when its surface is taken.
    case 2: Send(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); break;
    case 3: button.SetEnabled(false); break;
    default: break;
  }
  // A deep copy, because the button is destroyed on return.
  return button.SurfaceImage().copy();
}

}  // namespace

constexpr char kUsage[] =
    "usage: vessa-contactsheet OUTPUT.png\n"
    "Renders the GoldButton looks (up, hover, pressed, disabled) of a set of configurations\n"
    "into one PNG file, as docs/button-looks.png shows them.\n"
    "  -h, --help  show this help and exit\n";

int main(int argc, char** argv) {
  std::vector<std::string> files;
  // Turns false at "--", after which a name with a leading dash counts as a file. A lone "-" is
  // taken as a file name in either case.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vessa-contactsheet: unknown option '%s'\nTry 'vessa-contactsheet --help'.\n",
                   arg.c_str());
      // Wrong usage exits with 2; a failure while rendering or saving exits with 1.
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1) {
    std::fprintf(stderr, "vessa-contactsheet: %s\nTry 'vessa-contactsheet --help'.\n",
                 files.empty() ? "the output file is missing" : "one output file only");
    return 2;
  }
  const std::string out = files.front();
  // Must precede QApplication, which chooses its platform plugin when constructed. The last
  // argument 0 keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Palette and font are set before the first button exists, so all cells are drawn with the same
  // ones.
  QApplication::setPalette(ClassicPalette());
  QApplication::setFont(QFont("DejaVu Sans", 8));

  const PicturePtr skin = GeneratedSkin();
  const PicturePtr icon = Icon(QColor(60, 140, 230));
  // The lambdas capture skin and icon by reference; the rows that store them are used only within
  // main, while both are alive.
  auto withPicture = [&](GoldButton& b) { b.SetPicture(icon); };
  auto withStatePictures = [&](GoldButton& b) {
    b.SetPicture(icon);
    b.SetPictureHover(Icon(QColor(250, 180, 40)));
    b.SetPictureDown(Icon(QColor(220, 60, 60)));
    b.SetPictureDisabled(Icon(QColor(160, 160, 160)));
  };
  auto skinned = [&](GoldButton& b) { b.SetSkinPicture(skin); };
  auto skinnedWithPicture = [&](GoldButton& b) {
    b.SetSkinPicture(skin);
    b.SetPicture(icon);
  };
  // Both strings end in a newline so that a row's own entries begin on a new line.
  const std::string base = "onhover = 5\nskindisabledtext = 0x80000010\nskinhighlight = 0x80000014\n";
  const std::string masked = "usemaskcolor = True\nmaskcolor = 0xFF00FF\n";
  // The two flat rows have the same entries and differ only in the design mode flag, which Render
  // passes on inverted as the user mode.
  const Row rows[] = {
      {"plain, centred", base + "caption = \"Read\"\nalignment = 2", nullptr},
      {"plain, left", base + "caption = \"Read\"\nalignment = 0", nullptr},
      {"plain, right", base + "caption = \"Read\"\nalignment = 1", nullptr},
      {"picture, left, mask replaced", base + masked + "caption = \"Copy\"\nalignment = 0", withPicture},
      {"picture, centred, mask replaced", base + masked + "caption = \"Copy\"\nalignment = 2", withPicture},
      {"picture, right, mask replaced", base + masked + "caption = \"Copy\"\nalignment = 1", withPicture},
      {"picture, centred, no mask step", base + "caption = \"Copy\"\nalignment = 2", withPicture},
      {"state pictures, mask replaced", base + masked + "caption = \"Send\"\nalignment = 2",
       withStatePictures},
      {"skinned, centred",
       base + "caption = \"Read\"\nalignment = 2\nstyle = 1\nskinhighlight = 0xE0F8FF\n"
              "skindisabledtext = 0x1E5A8C",
       skinned},
      {"skinned, picture, mask replaced",
       base + masked + "picturebackcolor = 0x5AB4E6\ncaption = \"Copy\"\nalignment = 0\nstyle = 1",
       skinnedWithPicture},
      {"flat, designer outline", base + "caption = \"Monitor off\"\nalignment = 2\nonup = 0", nullptr, true},
      {"flat, run time", base + "caption = \"Monitor off\"\nalignment = 2\nonup = 0", nullptr},
      {"long caption, word ellipsis", base + "caption = \"Send to the download manager\"\nalignment = 2",
       nullptr},
  };
  // The order must follow the cases in Render, or the headings would name the wrong looks.
  const char* looks[] = {"up", "hover", "pressed", "disabled"};

  const int rowsN = static_cast<int>(std::size(rows));
  // With 13 rows this gives 250 + 4 * 120 + 8 = 738 by 22 + 13 * 33 + 8 = 459 pixels, saved as
  // 1476 by 918.
  QImage sheet(kLabelW + 4 * (kCellW + kGap) + kGap, kHeaderH + rowsN * (kCellH + kGap) + kGap,
               QImage::Format_RGB32);
  sheet.fill(ClassicPalette().color(QPalette::Window));
  QPainter p(&sheet);
  p.setPen(Qt::black);
  for (int c = 0; c < 4; ++c)
    p.drawText(QRect(kLabelW + c * (kCellW + kGap), 0, kCellW, kHeaderH), Qt::AlignCenter, looks[c]);
  for (int r = 0; r < rowsN; ++r) {
    const int y = kHeaderH + r * (kCellH + kGap);
    p.drawText(QRect(kGap, y, kLabelW - 2 * kGap, kCellH), Qt::AlignVCenter | Qt::AlignLeft, rows[r].label);
    for (int c = 0; c < 4; ++c) p.drawImage(kLabelW + c * (kCellW + kGap), y, Render(rows[r], c));
  }
  p.end();
  // FastTransformation repeats pixels without smoothing, so each becomes a sharp 2 by 2 block.
  const QImage scaled = sheet.scaled(sheet.size() * kScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The format is named, so the file is a PNG whatever its extension.
  if (!scaled.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "contactsheet: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d by %d pixels, %d configurations\n", out.c_str(), scaled.width(), scaled.height(),
              rowsN);
  return 0;
}
