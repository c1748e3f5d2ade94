// plain-batch: the batch window's widgets built with plain Qt widgets, its table holding
// 1,000 finished rows of the texts a resolved link gives, shown, and ended at its first
// paint: what a Qt window of the batch window's kind costs by itself, with no resolving,
// no settings and no Vessa library. bench/window/batch.sh runs it beside `vessa --batch`.
// Usage: plain-batch [ROWS]   (default: 1000)
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "bench/window/FirstPaintReport.h"

namespace {

// Shows a table over a computed model, under rows of buttons, boxes and a progress bar, and leaves
// the event loop after the table's first paint. The view asks Rows for texts as it needs them;
// nothing is stored but the row count. Column numbers tie the parts together: the titles, the
// cases in data and the widths in main must keep the same order. The buttons and boxes have no
// handlers, since they are there for their cost in layout and painting.
constexpr int kColumns = 8;

const char* const kTitles[kColumns] = {"链接", "文件名", "大小", "SHA1", "电信", "联通", "移动", "状态"};

// Each row's texts made when asked, as a model over stored rows gives them.
class Rows : public QAbstractTableModel {
 public:
  explicit Rows(int count) : m_count(count) {}
  // A valid parent is a cell, and cells have no children here; this is how a flat table answers in
  // Qt's model interface.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_count; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    // The SHA1 column is drawn in the fixed font, the same one main measures for its width.
    if (role == Qt::FontRole && index.column() == 3)
      return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (role != Qt::DisplayRole) return {};
    // Alternates between two codes: row 0 gives vessademo1, row 1 vessademo2, row 2 vessademo1
    // again.
    const QString code = QStringLiteral("vessademo%1").arg(index.row() % 2 + 1);
    switch (index.column()) {
      case 0: return "https://share.example/s/" + code;
      case 1: return QStringLiteral("演示文件 %1.zip").arg(index.row() + 1);
      case 2: return QStringLiteral("1.2 MB");
      case 3: return QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
      case 7: return QStringLiteral("完成");
      // Columns 4 to 6, the three mirrors. The first arg fills %1 with the column number and the
      // second fills %2 with the code.
      default:
        return QStringLiteral("http://mirror%1.example/files/%2?sign=0123456789abcdef")
            .arg(index.column())
            .arg(code);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return QString::fromUtf8(kTitles[section]);
  }

 private:
  int m_count;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Text that is no number reads as 0 and a negative count is raised to 0; both give an empty
  // table.
  const int count = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1000;

  QWidget window;
  auto* table = new QTableView(&window);
  auto* rows = new Rows(count);
  // setModel does not take ownership, so the window is made the parent and frees the model.
  rows->setParent(&window);
  table->setModel(rows);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->verticalHeader()->setDefaultSectionSize(window.fontMetrics().height() + 6);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setTextElideMode(Qt::ElideMiddle);
  const QFontMetrics fm = window.fontMetrics();
  const int url = fm.horizontalAdvance(QString(36, 'm'));
  // Widths are measured in characters of the font in use, so they follow the desktop's font. The
  // 40 zeros match the 40 hex digits of a SHA1.
  const int widths[kColumns] = {
      url,
      fm.horizontalAdvance(QString(18, 'm')),
      fm.horizontalAdvance(QString(16, 'm')),
      QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).horizontalAdvance(QString(40, '0')),
      url,
      url,
      url,
      fm.horizontalAdvance(QString(24, 'm'))};
  // Adds room for cell margins: three average characters and 16 pixels.
  for (int c = 0; c < kColumns; ++c) table->setColumnWidth(c, widths[c] + 3 * fm.averageCharWidth() + 16);

  auto* commands = new QHBoxLayout;
  for (const char* text : {"粘贴链接(&P)", "重试失败的(&R)"}) commands->addWidget(new QPushButton(text));
  auto* column = new QComboBox;
  for (const char* title : kTitles) column->addItem(title);
  commands->addWidget(new QLabel("列(&C)："));
  commands->addWidget(column);
  for (const char* text : {"复制列(&O)", "复制行(&Y)"}) commands->addWidget(new QPushButton(text));
  auto* mirror = new QComboBox;
  for (const char* title : {"电信", "联通", "移动", "全部镜像"}) mirror->addItem(title);
  commands->addWidget(new QLabel("镜像(&M)："));
  commands->addWidget(mirror);
  for (const char* text : {"保存(&S)…", "发送到 aria2(&D)", "移除(&E)", "清除已完成(&F)"})
    commands->addWidget(new QPushButton(text));
  commands->addStretch(1);
  commands->addWidget(new QCheckBox("监视剪贴板(&W)"));
  auto* progress = new QHBoxLayout;
  auto* bar = new QProgressBar;
  // A value equal to the maximum draws a full bar. With no rows the range is 0 to 0, which Qt
  // shows as a busy indicator.
  bar->setRange(0, count);
  bar->setValue(count);
  progress->addWidget(bar, 1);
  // One arg replaces both places, so 1000 rows read "1000 / 1000".
  progress->addWidget(new QLabel(QStringLiteral("%1 / %1").arg(count)));
  progress->addWidget(new QLabel);
  auto* layout = new QVBoxLayout(&window);
  // The widgets in these two rows have no parent until their layout joins the window's; then the
  // window owns them and shows them with itself.
  layout->addLayout(commands);
  layout->addLayout(progress);
  layout->addWidget(table, 1);
  layout->addWidget(new QLabel);
  window.resize(1152, 560);

  plain::FirstPaintReport report;
  // The cells are painted on the viewport, not on the table widget itself, so the filter must sit
  // there, and before show() so as not to miss the first paint.
  table->viewport()->installEventFilter(&report);
  window.show();
  return app.exec();
}
