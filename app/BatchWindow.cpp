// BatchWindow: rows on the resolver, the commands on the rows, aria2 hand-off and polling.
#include "app/BatchWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <set>

#include "adapters/aria2/Aria2Agent.h"
#include "app/BatchClipboard.h"
#include "app/BatchDownloads.h"
#include "app/Languages.h"
#include "app/frmVessa.h"
#include "forms/Forms.h"
#include "platform/files/AtomicFile.h"
#include "text/Utf.h"
#include "workflow/Downloads.h"
#include "workflow/LinkFinder.h"

namespace vessa {

namespace {

// Runs the batch window, from links coming in to downloads ending. Submit gives a row to the
// resolver's workers, their reports wait in an inbox, and Drain carries them into the model on the
// GUI thread. HandOffRows passes resolved rows to aria2, and Poll asks after those downloads until
// none is open. Answers arrive after rows may have moved or gone, so pending work remembers row
// Ids and looks the row up again. Changes to the model also start a delayed save to the store
// file. BatchLauncher keeps one window for reuse, and ReportWhenDone measures a run.
QString Q(std::u16string_view text) {
  return forms::ToQString(text);
}

// freedesktop Notifications on the session bus; a bus without a server for them answers
// with an error, which nobody waits for. The first use connects to the bus, which waits
// for the bus's answer (a hung bus: libdbus's 25 s), so it runs on a thread of its own;
// one thread keeps the notifications in order.
void NotifyDesktop(const QString& text) {
  // Made once, on the first notification, and kept for later ones.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // left to the end of the run: its thread may be in a hung connect
    p->setMaxThreadCount(1);
    return p;
  }();
  pool->start([text] {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString service = "org.freedesktop.Notifications";
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, "/org/freedesktop/Notifications", service, "Notify");
    // The order and the types of these arguments form the call's D-Bus signature, so 0u has to
    // stay unsigned and -1 signed. Zero replaces no earlier notification, and -1 leaves the
    // display time to the server.
    call << QString("vessa") << 0u << QString("vessa") << QString("Vessa") << text << QStringList()
         << QVariantMap() << -1;
    bus.send(call);
  });
}
}  // namespace

// The fallback resolver is made from m_settings because the parameter has been moved from. The
// steps in the body depend on their order: the layout needs the widgets and the column widths, the
// connections need the widgets, and restoring the store relies on the save timer being wired.
BatchWindow::BatchWindow(Settings settings, int jobs, QWidget* parent, std::string storePath,
                         std::shared_ptr<Aria2Engine> engine, BatchHeadStart head)
    : QWidget(parent, Qt::Window),
      m_settings(std::move(settings)),
      m_storePath(std::move(storePath)),
      m_resolving(head.Resolving ? std::move(head.Resolving)
                                 : std::make_unique<BatchResolving>(m_settings, jobs)),
      m_engine(std::move(engine)) {
  setObjectName("BatchWindow");
  setWindowTitle(QCoreApplication::translate("BatchWindow", "%1 — 批量").arg(Q(m_settings.Caption)));
  // Only an explicit Yes counts as consent; closing the box is a no.
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
  };
  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  Notify = NotifyDesktop;
  BuildTable();
  BuildCommands();
  BuildLayout();
  ConnectCommands();
  // The head start's jobs come first on the resolver; their rows after the stored ones.
  m_jobRow.resize(head.Inputs.size());
  // Stored rows that still wait are submitted here and take the job numbers after the head
  // start's, which is why m_jobRow already has its size.
  RestoreStore();
  AddStarted(head.Inputs);
  UpdateCount();
  // Set last, so that reports which came in during construction find a complete window. The call
  // must be queued: the inbox runs the poster with its mutex locked, often on a worker thread, and
  // Drain locks the same mutex through Take.
  m_resolving->Inbox.SetPoster(
      [this] { QMetaObject::invokeMethod(this, &BatchWindow::Drain, Qt::QueuedConnection); });
}

void BatchWindow::BuildTable() {
  m_model = new BatchModel(this);
  Table = new QTableView(this);
  Table->setObjectName("rows");
  Table->setModel(m_model);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setWordWrap(false);
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->setTextElideMode(Qt::ElideMiddle);  // a URL's two ends say most
  Table->setContextMenuPolicy(Qt::CustomContextMenu);
  // Widths from the texts they hold: the whole SHA1 in the fixed font; states as long as
  // a download's progress.
  const QFontMetrics fm = fontMetrics();
  const int pad = 3 * fm.averageCharWidth() + 16;  // the margins and a state's icon
  const int sha1 =
      QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).horizontalAdvance(QString(40, '0'));
  // Measured on the translated pattern filled with wide values, so each language gets a column
  // that fits its own words.
  const int download =
      fm.horizontalAdvance(QCoreApplication::translate("BatchWindow", "下载中 %1 % · %2 · 剩余 %3")
                               .arg(100)
                               .arg("999.9 MB/s")
                               .arg("59:59"));
  const int url = fm.horizontalAdvance(QString(36, 'm'));
  // Listed in the order of the column numbers, since the loop below uses the position as the
  // column.
  const int widths[BatchRows::ColumnCount] = {url,
                                              fm.horizontalAdvance(QString(18, 'm')),
                                              fm.horizontalAdvance(QString(16, 'm')),
                                              sha1,
                                              url,
                                              url,
                                              url,
                                              download};
  for (int c = 0; c < BatchRows::ColumnCount; ++c) Table->setColumnWidth(c, widths[c] + pad);
  // Shown beside the state, where it can be seen without scrolling; copies keep the
  // model's order.
  Table->horizontalHeader()->moveSection(BatchRows::Download, BatchRows::State + 1);
}

void BatchWindow::BuildCommands() {
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  PasteButton = button("paste", QCoreApplication::translate("BatchWindow", "粘贴链接(&P)"));
  RetryButton = button("retryFailed", QCoreApplication::translate("BatchWindow", "重试失败的(&R)"));
  ColumnBox = new QComboBox(this);
  ColumnBox->setObjectName("column");
  // Added in column order, so the box's index is itself the column number that CopyColumn takes.
  for (int c = 0; c < BatchRows::ColumnCount; ++c) ColumnBox->addItem(ColumnTitle(c));
  ColumnBox->setCurrentIndex(BatchRows::TelecomUrl);
  CopyColumnButton = button("copyColumn", QCoreApplication::translate("BatchWindow", "复制列(&O)"));
  CopyColumnButton->setToolTip(
      QCoreApplication::translate("BatchWindow", "复制选中的行（没有选中的则全部）的所选列（Ctrl+Shift+C）"));
  CopyRowsButton = button("copyRows", QCoreApplication::translate("BatchWindow", "复制行(&Y)"));
  CopyRowsButton->setToolTip(
      QCoreApplication::translate("BatchWindow", "把选中的行（没有选中的则全部）复制为以制表符分隔的文本"));
  SaveButton = button("save", QCoreApplication::translate("BatchWindow", "保存(&S)…"));
  MirrorBox = new QComboBox(this);
  MirrorBox->setObjectName("mirror");
  // The three mirror columns follow one another from TelecomUrl, so indexes 0 to 2 are offsets
  // from it. The entry for all mirrors comes next and is selected by kAllMirrors, so the two must
  // stay in step.
  for (int m = 0; m < 3; ++m) MirrorBox->addItem(ColumnTitle(BatchRows::TelecomUrl + m));
  // One download from every mirror that answers.
  MirrorBox->addItem(QCoreApplication::translate("BatchWindow", "全部镜像"));
  MirrorBox->setCurrentIndex(kAllMirrors);
  SendButton = button("sendToAria2", QCoreApplication::translate("BatchWindow", "发送到 aria2(&D)"));
  SendButton->setToolTip(
      QCoreApplication::translate("BatchWindow", "把选中的行（没有选中的则全部）的所选镜像交给下载管理器"));
  WatchBox = new QCheckBox(QCoreApplication::translate("BatchWindow", "监视剪贴板(&W)"), this);
  WatchBox->setObjectName("watchClipboard");
  RemoveButton = button("remove", QCoreApplication::translate("BatchWindow", "移除(&E)"));
  RemoveButton->setToolTip(
      QCoreApplication::translate("BatchWindow", "移除选中的行（Delete）；已交给 aria2 的下载仍在 aria2 中"));
  ClearButton = button("clearFinished", QCoreApplication::translate("BatchWindow", "清除已完成(&F)"));
  ClearButton->setToolTip(QCoreApplication::translate("BatchWindow", "移除下载已完成的行"));

  // The rows' menu and its keys, which work in the whole window.
  auto action = [this](const char* name, const QString& text, QKeySequence key = {}) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only while its action belongs to a widget. The row menu is made anew each
    // time, so the actions are attached to the window itself.
    addAction(a);
    return a;
  };
  CopyAction =
      action("copySelected", QCoreApplication::translate("BatchWindow", "复制(&C)"), QKeySequence::Copy);
  OpenFolderAction = action("openFolder", QCoreApplication::translate("BatchWindow", "打开文件夹(&O)"));
  OpenFileAction = action("openFile", QCoreApplication::translate("BatchWindow", "打开文件(&P)"));
  RetryAction = action("retry", QCoreApplication::translate("BatchWindow", "重试(&R)"));
  RemoveAction =
      action("removeSelected", QCoreApplication::translate("BatchWindow", "移除(&E)"), QKeySequence::Delete);

  Progress = new QProgressBar(this);
  Progress->setObjectName("progress");
  // A range of 0 to 0 would show as a busy bar; UpdateCount replaces it before the constructor
  // ends.
  Progress->setRange(0, 0);
  Progress->setValue(0);
  Count = new QLabel(this);
  Count->setObjectName("count");
  Count->setTextFormat(Qt::PlainText);
  Downloads = new QLabel(this);
  Downloads->setObjectName("downloads");
  Downloads->setTextFormat(Qt::PlainText);
  Status = new QLabel(this);
  Status->setObjectName("status");
  // Status messages can carry errors and paths from outside, which must not be read as markup.
  Status->setTextFormat(Qt::PlainText);
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void BatchWindow::BuildLayout() {
  // The buddy makes the label's mnemonic move the focus to its box, which has no caption of its
  // own.
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  auto* commands = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{
           PasteButton, RetryButton, label(QCoreApplication::translate("BatchWindow", "列(&C)："), ColumnBox),
           ColumnBox, CopyColumnButton, CopyRowsButton,
           label(QCoreApplication::translate("BatchWindow", "镜像(&M)："), MirrorBox), MirrorBox, SaveButton,
           SendButton, RemoveButton, ClearButton})
    commands->addWidget(w);
  commands->addStretch(1);
  commands->addWidget(WatchBox);
  auto* progress = new QHBoxLayout;
  progress->addWidget(Progress, 1);
  progress->addWidget(Count);
  progress->addWidget(Downloads);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(commands);
  layout->addLayout(progress);
  layout->addWidget(Table, 1);
  layout->addWidget(Status);

  // A default size that fits the screen it opens on.
  int wanted = 40;
  for (int c = 0; c < BatchRows::ColumnCount; ++c) wanted += Table->columnWidth(c);
  // Without a screen a 1280 by 800 area is assumed. There the width is capped at 1152, and the
  // height is 560, the smaller of 560 and 640.
  const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
  resize(std::min(wanted, room.width() * 9 / 10), std::min(560, room.height() * 8 / 10));
}

// Connects the buttons, keys, menu actions and timers to the commands. The timers here only get
// their intervals; they are started by the events that need them.
void BatchWindow::ConnectCommands() {
  connect(PasteButton, &QPushButton::clicked, this, &BatchWindow::PasteFromClipboard);
  connect(RetryButton, &QPushButton::clicked, this, &BatchWindow::RetryFailed);
  // The column is read at the click, so the box's latest choice applies.
  connect(CopyColumnButton, &QPushButton::clicked, this, [this] { CopyColumn(ColumnBox->currentIndex()); });
  connect(CopyRowsButton, &QPushButton::clicked, this, &BatchWindow::CopyRows);
  connect(SaveButton, &QPushButton::clicked, this, &BatchWindow::ChooseFileAndSave);
  connect(SendButton, &QPushButton::clicked, this, &BatchWindow::HandOff);
  connect(WatchBox, &QCheckBox::toggled, this, &BatchWindow::SetClipboardWatch);
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this, &BatchWindow::PasteFromClipboard);
  // A shortcut of its own: one set on the button would replace the button's mnemonic.
  connect(new QShortcut(QKeySequence("Ctrl+Shift+C"), this), &QShortcut::activated, this,
          [this] { CopyColumn(ColumnBox->currentIndex()); });
  // Each key once: two shortcuts of one key are ambiguous and neither fires (the
  // platform's Close may be Ctrl+W itself).
  QList<QKeySequence> closeKeys = {QKeySequence(QKeySequence::Close)};
  for (QKeySequence key : {QKeySequence("Ctrl+W"), QKeySequence(Qt::Key_Escape)})
    if (!closeKeys.contains(key)) closeKeys.append(key);
  for (const QKeySequence& key : closeKeys)
    connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
  connect(RemoveButton, &QPushButton::clicked, this, &BatchWindow::RemoveSelected);
  connect(ClearButton, &QPushButton::clicked, this, &BatchWindow::ClearFinished);
  connect(CopyAction, &QAction::triggered, this, &BatchWindow::CopyRows);
  connect(RemoveAction, &QAction::triggered, this, &BatchWindow::RemoveSelected);
  connect(RetryAction, &QAction::triggered, this, [this] { Retry(ChosenRows()); });
  // With no current row, -1 becomes a huge number here, which the bounds checks in OpenFolder and
  // OpenFile turn away.
  auto current = [this] { return static_cast<std::size_t>(Table->currentIndex().row()); };
  connect(OpenFolderAction, &QAction::triggered, this, [this, current] { OpenFolder(current()); });
  connect(OpenFileAction, &QAction::triggered, this, [this, current] { OpenFile(current()); });
  // A right click on an unselected row selects it alone, while one inside a selection keeps the
  // whole selection for the menu.
  connect(Table, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    if (Table->indexAt(at).isValid() && !Table->selectionModel()->isRowSelected(Table->indexAt(at).row()))
      Table->selectRow(Table->indexAt(at).row());
    QMenu* menu = RowMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Table->viewport()->mapToGlobal(at));
  });

  // Each change restarts this timer, so a burst of changes leads to one write, a second after the
  // last of them.
  m_save.setSingleShot(true);
  m_save.setInterval(1000);
  connect(&m_save, &QTimer::timeout, this, &BatchWindow::SaveStore);
  // Results taken in quietly reach this only when Refresh tells the held changes. Without a store
  // path no save is ever scheduled.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
    if (!m_storePath.empty()) m_save.start();
  });
  connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
    if (!m_storePath.empty()) m_save.start();
  });
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
    if (!m_storePath.empty()) m_save.start();
  });

  m_watch = new BatchClipboardWatch(
      m_settings.SharePrefix1, m_settings.SharePrefix2,
      [this](std::vector<std::u16string> links) { AddInputs(links); }, this);
  // The box's toggled signal is already connected and leads to SetClipboardWatch, which uses
  // m_watch, so the watch has to exist before this line.
  WatchBox->setChecked(m_settings.BatchClipboardWatch);

  // Set to fire once, because Drain starts it again whenever more results come in.
  m_refresh.setSingleShot(true);
  m_refresh.setInterval(kRefreshMs);
  connect(&m_refresh, &QTimer::timeout, this, &BatchWindow::Refresh);

  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &BatchWindow::Poll);
}

// Loads the last run's rows, submits those that still wait and resumes asking aria2. A read error
// is shown in the status line, and whatever rows the model holds are still used.
void BatchWindow::RestoreStore() {
  if (m_storePath.empty()) return;
  if (std::string error = m_model->Load(m_storePath, kMaxRows); !error.empty())
    SetStatus(QCoreApplication::translate("BatchWindow", "上次的列表无法读回：%1")
                  .arg(QString::fromLocal8Bit(error)));
  for (std::size_t row = 0; row < Rows().Size(); ++row)
    if (Rows()[row].Status == BatchRow::State::Waiting) Submit(row);
  // Re-attached to aria2's tasks by GID: the next poll asks for them.
  StartPolling();
}

// Makes the engine and the download worker on first use. An engine passed to the constructor is
// kept and shared instead of making a new one.
BatchDownloads& BatchWindow::Aria2Worker() {
  if (!m_engine) m_engine = MakeAria2Engine(m_settings);
  if (!m_downloads) m_downloads = std::make_unique<BatchDownloads>(m_engine);
  return *m_downloads;
}

void BatchWindow::StartPolling() {
  Aria2Worker();
  if (!m_poll.isActive()) m_poll.start();
  // The timer's first tick comes only after a full interval, so one poll is queued at once. It
  // runs from the event loop, after the constructor when the store is being restored.
  QMetaObject::invokeMethod(this, &BatchWindow::Poll, Qt::QueuedConnection);
}

// Returns true when there is no store, since nothing is left unsaved. A failure is shown in the
// status line and returned as false.
bool BatchWindow::SaveStore() {
  if (m_storePath.empty()) return true;
  // This write covers the changes the timer was waiting for, so a pending save is dropped.
  m_save.stop();
  if (std::string error = SaveBatchRows(Rows(), m_storePath); !error.empty()) {
    SetStatus(
        QCoreApplication::translate("BatchWindow", "列表无法保存：%1").arg(QString::fromLocal8Bit(error)));
    return false;
  }
  return true;
}

BatchWindow::~BatchWindow() {
  // Saved first, because a change from the last second may still be waiting for its timer.
  SaveStore();
  m_resolving.reset();  // joins the workers; what they posted to this window is dropped with it
  m_downloads.reset();
}

void BatchWindow::AddText(std::u16string_view text) {
  if (text.size() > kMaxText) {
    SetStatus(
        QCoreApplication::translate("BatchWindow", "文本太长，没有接收（超过 %1 个字符）。").arg(kMaxText));
    return;
  }
  AddInputs(FindLinkTexts(text, m_settings.SharePrefix1, m_settings.SharePrefix2, {.Max = kMaxRows}));
}

// Tells how many of the inputs still fit and reports the rest in the status line. If the limit
// were 1000 with 990 rows present, 25 inputs would give 10 and report 15. The inner min keeps the
// unsigned subtraction from wrapping when the table is already over the limit.
std::size_t BatchWindow::RoomFor(std::size_t inputs) {
  const std::size_t taken = std::min(kMaxRows - std::min(kMaxRows, Rows().Size()), inputs);
  if (taken < inputs)
    SetStatus(QCoreApplication::translate("BatchWindow", "一个窗口最多容纳 %1 行；有 %2 项输入没有加入。")
                  .arg(kMaxRows)
                  .arg(inputs - taken));
  return taken;
}

// Takes inputs from the front as far as there is room, so the ones dropped are the last. Add
// returns the first new row, and the rows from there to the end are submitted.
void BatchWindow::AddInputs(const std::vector<std::u16string>& inputs) {
  std::vector<std::u16string> taken(inputs.begin(), inputs.begin() + RoomFor(inputs.size()));
  if (taken.empty()) return;
  std::size_t first = m_model->Add(taken);
  for (std::size_t row = first; row < Rows().Size(); ++row) Submit(row);
  UpdateCount();
}

// Unlike AddInputs this submits nothing, since the jobs are already on the resolver; it only ties
// job numbers to rows.
void BatchWindow::AddStarted(const std::vector<std::u16string>& inputs) {
  // Jobs left out for want of room resolve for no row: their results find none.
  std::vector<std::u16string> taken(inputs.begin(), inputs.begin() + RoomFor(inputs.size()));
  if (taken.empty()) return;
  const std::size_t first = m_model->Add(taken);
  // Written by index, not appended. With 4 head start jobs and 2 stored rows waiting, jobs 0 to 3
  // belong here, while RestoreStore has already appended 4 and 5.
  for (std::size_t job = 0; job < taken.size(); ++job) m_jobRow[job] = Rows()[first + job].Id;
}

// A job's number is its position in m_jobRow, so each submission to the workers needs exactly one
// entry, in the same order. The entry is the row's Id and not its index, because removals shift
// the indexes.
void BatchWindow::Submit(std::size_t row) {
  m_jobRow.push_back(Rows()[row].Id);
  m_resolving->Workers->Submit(Rows()[row].Input);
}

// Moves the workers' reports into the rows, on the GUI thread. Take empties the inbox and lets the
// next report post a new call, so nothing that arrives during this pass is lost.
void BatchWindow::Drain() {
  std::vector<std::size_t> started;
  std::vector<Resolved> done;
  m_resolving->Inbox.Take(started, done);
  // A row removed meanwhile is not there to take its result.
  m_model->Quietly([&] {
    // Starts go before results: a quick job can be in both lists, and its row must end with the
    // result, not as querying.
    for (std::size_t job : started)
      if (auto row = Rows().Find(m_jobRow[job])) m_model->SetQuerying(*row);
    // Index is the job number. A row that already has a result or a failure keeps it.
    for (Resolved& resolved : done)
      if (auto row = Rows().Find(m_jobRow[resolved.Index]))
        if (Rows()[*row].Status != BatchRow::State::Result && Rows()[*row].Status != BatchRow::State::Failure)
          m_model->SetResolved(*row, std::move(resolved));
  });
  // Redrawn now when the last row is done, else with what comes in meanwhile.
  const bool allDone = Rows().Done() == Rows().Size();
  if (allDone)
    Refresh();
  else if (!m_refresh.isActive())
    m_refresh.start();
  // Called after the redraw, and only for a pass that brought results. It can come again when rows
  // added later are done too.
  if (!done.empty() && allDone && AllDone) AllDone();
}

void BatchWindow::Refresh() {
  // Drain may call this directly while the timer runs, and a second redraw would then have nothing
  // to add.
  m_refresh.stop();
  m_model->TellHeldChanges();
  UpdateCount();
}

void BatchWindow::UpdateCount() {
  const BatchRows& rows = Rows();
  std::size_t done = rows.Done(), failed = rows.CountIn(BatchRow::State::Failure);
  // At least 1, because a range of 0 to 0 would show an empty table as endless work.
  Progress->setRange(0, std::max<int>(1, static_cast<int>(rows.Size())));
  Progress->setValue(static_cast<int>(done));
  Count->setText(QCoreApplication::translate("BatchWindow", "已完成 %1 / %2，失败 %3")
                     .arg(done)
                     .arg(rows.Size())
                     .arg(failed));
  RetryButton->setEnabled(failed > 0);
  Downloads->setText(DownloadSummary(rows));
}

// Returns the selected rows in table order, or every row when none is selected. The set does the
// sorting, as a selection comes in the order it was made: clicking row 5 and then row 2 gives 2,
// 5.
std::vector<std::size_t> BatchWindow::ChosenRows() const {
  std::set<std::size_t> selected;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows())
    selected.insert(static_cast<std::size_t>(index.row()));
  if (!selected.empty()) return {selected.begin(), selected.end()};
  std::vector<std::size_t> all(Rows().Size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

void BatchWindow::RetryFailed() {
  std::vector<std::size_t> rows = m_model->ResetFailed();
  // The rows were set back to waiting first, and each gets a new job number under its old Id.
  for (std::size_t row : rows) Submit(row);
  UpdateCount();
  SetStatus(QCoreApplication::translate("BatchWindow", "已重新查询 %1 个失败的行。").arg(rows.size()));
}

void BatchWindow::CopyColumn(int column) {
  std::vector<std::size_t> rows = ChosenRows();
  std::u16string text = Rows().ColumnLines(rows, column);
  // An empty text leaves the clipboard as it was instead of wiping it.
  if (text.empty()) {
    SetStatus(
        QCoreApplication::translate("BatchWindow", "列“%1”中没有可复制的值。").arg(ColumnTitle(column)));
    return;
  }
  m_watch->SetOwnText(text);
  // The first arg fills %1, the lowest number, wherever that stands in the sentence. So the title
  // goes first although the row count is read first.
  SetStatus(QCoreApplication::translate("BatchWindow", "已复制 %2 行的列“%1”。")
                .arg(ColumnTitle(column))
                .arg(rows.size()));
}

void BatchWindow::CopyRows() {
  std::vector<std::size_t> rows = ChosenRows();
  // Without a selection all rows are chosen, so this is empty only for an empty table.
  if (rows.empty()) return;
  m_watch->SetOwnText(Rows().TabSeparated(rows));
  SetStatus(
      QCoreApplication::translate("BatchWindow", "已把 %1 行复制为以制表符分隔的文本。").arg(rows.size()));
}

// Writes the chosen rows in the given format. The outcome is shown in the status line and also
// returned.
bool BatchWindow::SaveTo(const QString& path, SaveFormat format) {
  std::vector<std::size_t> rows = ChosenRows();
  QByteArray bytes;
  // The text format takes a single mirror, so the choice of all mirrors falls back to mirror 0.
  if (format == SaveFormat::UrlLines)
    bytes = Q(Rows().UrlLines(rows, Mirror() == kAllMirrors ? 0 : Mirror())).toUtf8();
  else
    bytes = QByteArray::fromStdString(Rows().JsonLines(rows));
  // The path is converted to the file system's encoding, while the content is passed on as the
  // bytes made above.
  FileWriteResult written = WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes.toStdString());
  if (!written.Ok) {
    SetStatus(
        QCoreApplication::translate("BatchWindow", "无法写入 %1").arg(QString::fromLocal8Bit(written.Error)));
    return false;
  }
  SetStatus(QCoreApplication::translate("BatchWindow", "已保存到 %1。").arg(path));
  return true;
}

void BatchWindow::ChooseFileAndSave() {
  const QString urls = QCoreApplication::translate("BatchWindow", "所选镜像的链接，每行一个 (*.txt)");
  const QString json =
      QCoreApplication::translate("BatchWindow", "JSON 行，与 vessa-cli resolve --json 的相同 (*.jsonl)");
  QString filter;
  QString path = QFileDialog::getSaveFileName(this, QCoreApplication::translate("BatchWindow", "保存行"),
                                              QString(), urls + ";;" + json, &filter);
  if (path.isEmpty()) return;
  // The dialog hands back the chosen filter's text, so the format follows the filter and not the
  // typed extension. Anything but the JSON filter saves links.
  SaveTo(path, filter == json ? SaveFormat::JsonLines : SaveFormat::UrlLines);
}

int BatchWindow::Mirror() const {
  // A combo box without a choice reports -1, which becomes mirror 0.
  return std::clamp(MirrorBox->currentIndex(), 0, kAllMirrors);
}

void BatchWindow::HandOff() {
  HandOffRows(ChosenRows());
}

// Sends the resolved rows among those chosen to aria2 and leaves out the ones it already has.
// Rows, tasks, ids and checksum flags are built in the same order, so one index joins them when
// the answer comes.
void BatchWindow::HandOffRows(std::vector<std::size_t> chosen) {
  std::erase_if(chosen, [this](std::size_t row) { return Rows()[row].Status != BatchRow::State::Result; });
  const std::size_t before = chosen.size();
  // Filtered in two steps to tell the cases apart. Of 5 rows with 4 results and 1 already handed
  // off, before is 4, and the question names 1 row left out and 3 to send.
  std::erase_if(chosen, [this](std::size_t row) { return Rows()[row].HandedOff(); });
  // When there were no results to begin with, before is 0 and the message about having nothing to
  // send appears further down.
  if (chosen.empty() && before) {
    SetStatus(QCoreApplication::translate("BatchWindow", "这些行都已交给 aria2，没有再发送。"));
    return;
  }
  if (chosen.size() < before &&
      !Confirm(
          QCoreApplication::translate("BatchWindow", "%1 行已交给 aria2，不会再发送。只发送其余 %2 行吗？")
              .arg(before - chosen.size())
              .arg(chosen.size())))
    return;
  // Makes m_downloads, which is used below without a check.
  Aria2Worker();

  int mirror = Mirror();
  std::vector<std::size_t> rows;
  std::vector<Aria2Task> tasks;
  for (std::size_t row : chosen) {
    const BatchRow& r = Rows()[row];
    Aria2Task task = HandOffTask(r.Outcome->Reply.Result, mirror);
    // A row that cannot be sent gets its reason in the download column and is marked finished; the
    // other rows go on.
    if (task.url.empty()) {
      m_model->SetDownloadText(
          row, forms::FromQString(QCoreApplication::translate("BatchWindow", "未发送：这个镜像是空的")),
          true);
    } else if (!HandOffAllowed(task)) {
      m_model->SetDownloadText(row,
                               forms::FromQString(QCoreApplication::translate(
                                   "BatchWindow", "未发送：只交出 http、https 和 ftp 链接")),
                               true);
    } else {
      rows.push_back(row);
      tasks.push_back(std::move(task));
    }
  }
  if (tasks.empty()) {
    SetStatus(QCoreApplication::translate("BatchWindow", "没有可以交出的结果行。"));
    return;
  }
  // Noted now because the tasks are moved away, and Poll later needs to know which downloads were
  // given a checksum.
  std::vector<bool> checked;
  for (const Aria2Task& task : tasks) checked.push_back(!task.checksum.empty());
  std::vector<std::uint64_t> ids;
  for (std::size_t row : rows) {
    m_model->SetSending(row);
    // The answer comes later, when rows may have shifted, so it is matched by Id.
    ids.push_back(Rows()[row].Id);
  }
  // Stays off until the answer arrives, so that the button cannot start a second hand-off
  // meanwhile.
  SendButton->setEnabled(false);
  m_downloads->AddAll(
      std::move(tasks), [this, ids, checked](std::vector<Aria2Added> added, std::string error) {
        SendButton->setEnabled(true);
        using Fate = Aria2Added::Fate;
        std::size_t sent = 0;
        // Counts on one answer per task, in the order the tasks were given.
        for (std::size_t i = 0; i < ids.size(); ++i) {
          // Counted before the row is looked up, because a download whose row was removed was
          // handed over all the same.
          if (added[i].What == Fate::Added) ++sent;
          std::optional<std::size_t> row = Rows().Find(ids[i]);
          if (!row) continue;  // removed meanwhile; aria2 keeps the download
          switch (added[i].What) {
            case Fate::Added:
              m_model->SetDownload(*row, added[i].Gid, checked[i],
                                   forms::FromQString(QCoreApplication::translate("BatchWindow", "已发送")));
              break;
            // A refused or unsent row gets no GID, so Poll does not ask for it.
            case Fate::Refused:
              m_model->SetDownload(*row, {}, false,
                                   forms::FromQString(QCoreApplication::translate("BatchWindow", "被拒绝：%1")
                                                          .arg(QString::fromStdString(added[i].Message))));
              break;
            case Fate::NotSent:
              m_model->SetDownload(*row, {}, false,
                                   forms::FromQString(QCoreApplication::translate("BatchWindow", "未发送")));
              break;
            // aria2 may hold it: sending it again could make it twice.
            case Fate::Unknown:
              m_model->SetDownload(*row, {}, false, TranslatedMessage(kAria2StateUnknown));
              m_model->SetAnswerLost(*row);
              break;
          }
        }
        // The error comes last in the chain: a percent sign with a digit in its text would
        // otherwise be filled by a later arg.
        SetStatus(error.empty()
                      ? QCoreApplication::translate("BatchWindow", "已把 %2 个下载中的 %1 个交给 aria2。")
                            .arg(sent)
                            .arg(ids.size())
                      : QCoreApplication::translate("BatchWindow",
                                                    "已把 %2 个下载中的 %1 个交给 aria2。交出失败：%3")
                            .arg(sent)
                            .arg(ids.size())
                            .arg(Q(HandOffFailureText(error))));
        UpdateCount();
        if (sent) {
          // Only a hand-off in this run asks for a notice at the end; downloads restored from the
          // store do not set this.
          m_notifyPending = true;
          if (!m_poll.isActive()) m_poll.start();
        }
      });
}

// Asks aria2 for the state of the open downloads. One request is out at a time, so a slow answer
// makes the timer's ticks pass without effect instead of piling up requests.
void BatchWindow::Poll() {
  if (m_pollInFlight || !m_downloads) return;
  std::vector<std::uint64_t> ids;
  std::vector<std::string> gids;
  std::vector<bool> checkSha1;
  for (std::size_t row = 0; row < Rows().Size(); ++row) {
    const BatchRow& r = Rows()[row];
    // Open means handed over and not yet ended. Rows that were refused, left unsent or lost their
    // answer have no GID and are passed over.
    if (!r.Gid.empty() && !r.DownloadFinished) {
      ids.push_back(r.Id);
      gids.push_back(r.Gid);
      checkSha1.push_back(r.ChecksumGiven);
    }
  }
  if (gids.empty()) {
    m_poll.stop();
    // The timer stops either way, but while a hand-off is still under way the notice stays
    // pending.
    if (m_notifyPending && !m_downloads->Busy()) {
      m_notifyPending = false;
      if (Notify) Notify(DownloadsEndedText(Rows()));
    }
    return;
  }
  m_pollInFlight = true;
  m_downloads->StatusAll(std::move(gids), std::move(checkSha1),
                         [this, ids](std::vector<Aria2Status> status, std::string error) {
                           m_pollInFlight = false;
                           if (!error.empty())
                             SetStatus(QCoreApplication::translate("BatchWindow", "下载状态未知：%1")
                                           .arg(QString::fromStdString(error)));
                           // Bounded by both lists, since a failed request may bring back fewer
                           // states than were asked for.
                           for (std::size_t i = 0; i < ids.size() && i < status.size(); ++i) {
                             std::optional<std::size_t> row = Rows().Find(ids[i]);
                             // Removed, or handed off again meanwhile.
                             if (!row || Rows()[*row].Gid != status[i].Gid) continue;
                             // Worked out before the status is moved into the call on the next
                             // line.
                             const bool ended = DownloadEnded(status[i]);
                             m_model->SetFetch(*row, std::move(status[i]), ended);
                           }
                           UpdateCount();
                           // The end of a batch is told by the next poll, which finds nothing left to ask.
                         });
}

// Only the rows go. Jobs and downloads under way run on, and their answers look for an Id that is
// no longer there.
void BatchWindow::RemoveRows(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  m_model->Remove(rows);
  UpdateCount();
  SetStatus(QCoreApplication::translate("BatchWindow", "已移除 %1 行。").arg(rows.size()));
}

// Reads the selection directly: ChosenRows falls back to all rows, and pressing Delete with
// nothing selected would then clear the table.
void BatchWindow::RemoveSelected() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(index.row()));
  RemoveRows(rows);
}

void BatchWindow::ClearFinished() {
  RemoveRows(Rows().Finished());
}

// Sorts the rows by what failed. A failed query is reset and asked again; a resolved row whose
// download has a text but is not handed off is sent again. A resolved row that was never sent has
// no download text and is left alone.
void BatchWindow::Retry(const std::vector<std::size_t>& rows) {
  std::vector<std::size_t> ask, send;
  for (std::size_t row : rows) {
    const BatchRow& r = Rows()[row];
    if (r.Status == BatchRow::State::Failure)
      ask.push_back(row);
    else if (r.Status == BatchRow::State::Result && !r.Download.empty() && !r.HandedOff())
      send.push_back(row);
  }
  // Both lists hold row indexes, which stay valid because a reset changes the rows in place and
  // removes none.
  m_model->Reset(ask);
  for (std::size_t row : ask) Submit(row);
  UpdateCount();
  // HandOffRows with an empty list would replace the status line with the message that there is
  // nothing to send.
  if (!send.empty()) HandOffRows(send);
}

// Opens the folder that holds the download. It does nothing before aria2 has named a path, or when
// there is no current row.
void BatchWindow::OpenFolder(std::size_t row) {
  if (row >= Rows().Size() || Rows()[row].Fetch.Path.empty()) return;
  OpenUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(Rows()[row].Fetch.Path)).absolutePath()));
}

// A file is opened only once its download is done, so a partial one is not handed to another
// program.
void BatchWindow::OpenFile(std::size_t row) {
  if (row >= Rows().Size() || KindOf(Rows()[row]) != FetchKind::Done || Rows()[row].Fetch.Path.empty())
    return;
  // A file URL to the desktop's opener: the path never meets a shell.
  OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Rows()[row].Fetch.Path)));
}

// Builds a new menu from the window's lasting actions and sets which of them are enabled. The
// caller has the menu deleted on closing; the actions belong to the window and stay.
QMenu* BatchWindow::RowMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("rowMenu");
  const int current = Table->currentIndex().row();
  const bool chosen = !Table->selectionModel()->selectedRows().isEmpty();
  // Null when no row is current, which the two open actions below check first.
  const BatchRow* row =
      current >= 0 && static_cast<std::size_t>(current) < Rows().Size() ? &Rows()[current] : nullptr;
  CopyAction->setEnabled(chosen);
  RemoveAction->setEnabled(chosen);
  OpenFolderAction->setEnabled(row && !row->Fetch.Path.empty());
  OpenFileAction->setEnabled(row && KindOf(*row) == FetchKind::Done && !row->Fetch.Path.empty());
  // One row that can be retried is enough; Retry skips the others.
  bool retry = false;
  for (std::size_t r : ChosenRows())
    retry = retry || Rows()[r].Status == BatchRow::State::Failure || KindOf(Rows()[r]) == FetchKind::Failed;
  // ChosenRows means all rows when none is selected, so the selection is checked as well.
  RetryAction->setEnabled(chosen && retry);
  menu->addAction(CopyAction);
  menu->addSeparator();
  menu->addAction(OpenFolderAction);
  menu->addAction(OpenFileAction);
  menu->addSeparator();
  menu->addAction(RetryAction);
  menu->addAction(RemoveAction);
  return menu;
}

void BatchWindow::PasteFromClipboard() {
  AddText(forms::GetClipboardText());
}

void BatchWindow::SetClipboardWatch(bool on) {
  m_watch->SetEnabled(on);
  // For calls that do not come from the box itself. Setting the box leads back here with the same
  // value, and the comparison ends it there.
  if (WatchBox->isChecked() != on) WatchBox->setChecked(on);
}

QString BatchWindow::StatusText() const {
  return Status->text();
}

void BatchWindow::SetStatus(const QString& text) {
  Status->setText(text);
}

// Returns the one window, making it if needed. The head start's resolver moves into a new window
// only; with a window already there it is dropped, and its remaining queries are cancelled.
BatchWindow& BatchLauncher::Made(BatchHeadStart head) {
  if (!m_window)
    m_window =
        std::make_unique<BatchWindow>(m_settings, kJobs, nullptr, m_storePath, m_engine, std::move(head));
  else if (head.Resolving)
    m_window->AddInputs(head.Inputs);  // not this window's jobs: asked again on its own resolver
  return *m_window;
}

// Shows the window or, if it is already open, brings it to the front.
BatchWindow& BatchLauncher::Open() {
  Made().show();
  m_window->raise();
  m_window->activateWindow();
  return *m_window;
}

// New settings reach only a window made later. A visible one keeps those it started with, so its
// rows and work are not lost.
void BatchLauncher::SetSettings(Settings settings) {
  m_settings = std::move(settings);
  if (m_window && !m_window->isVisible()) m_window.reset();  // closed: the next one starts afresh
}

BatchWindow& BatchLauncher::OpenWith(std::u16string_view text) {
  // Rows added after the first show would lay the table out and paint it once more.
  Made().AddText(text);
  return Open();
}

// The rows come in while the window is made, so they too are there before the first show.
BatchWindow& BatchLauncher::OpenWith(BatchHeadStart head) {
  Made(std::move(head));
  return Open();
}

void BatchLauncher::Attach(frmVessa& window) {
  // The callback holds a pointer to this launcher, which therefore has to live as long as the main
  // window may call it.
  window.SetBatchOpener([this](std::u16string_view text) { OpenWith(text); });
}

// Measures a batch run and prints the figures when all rows are done. A timer due every 10 ms
// shows how long the GUI thread was held up: its lateness is the time it could not run.
void ReportWhenDone(BatchWindow& window, std::function<void()> finish) {
  struct Meter {
    QElapsedTimer clock, tick;
    qint64 maxLateMs = 0;
  };
  // Shared by the timer's callback and AllDone, which both outlive this function.
  auto meter = std::make_shared<Meter>();
  meter->clock.start();
  // The elapsed time counts from this call, so queries that ran before it are not included.
  meter->tick.start();
  auto* timer = new QTimer(&window);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(10);
  // Restart returns the time since the last tick and begins the next. A tick after 45 ms counts as
  // 35 ms late, and the largest value is kept.
  QObject::connect(timer, &QTimer::timeout, &window,
                   [meter] { meter->maxLateMs = std::max(meter->maxLateMs, meter->tick.restart() - 10); });
  timer->start();
  window.AllDone = [&window, meter, finish] {
    std::printf("batch-rows %zu\nbatch-failed %zu\nbatch-elapsed-ms %lld\ngui-max-stall-ms %lld\n",
                window.Rows().Size(), window.Rows().CountIn(BatchRow::State::Failure),
                static_cast<long long>(meter->clock.elapsed()), static_cast<long long>(meter->maxLateMs));
    // Flushed first so that the figures are out before finish runs, even if that ends the program.
    std::fflush(stdout);
    if (finish) finish();
  };
}

}  // namespace vessa
