// BatchWindow: rows on the resolver, the commands on the rows, aria2 hand-off and polling.
#include "app/BatchWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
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
#include "workflow/LinkFinder.h"

namespace vessa {

namespace {

QString Q(std::u16string_view text) {
  return forms::ToQString(text);
}

std::optional<Aria2Endpoint> EndpointOf(const Settings& settings) {
  if (!settings.DownloadManager.Configured()) return std::nullopt;
  return Aria2Endpoint{settings.DownloadManager.Url(), settings.DownloadManager.Secret};
}

}  // namespace

BatchWindow::BatchWindow(Settings settings, int jobs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settings(std::move(settings)) {
  setObjectName("BatchWindow");
  setWindowTitle(Q(m_settings.Caption) + " — batch");
  resize(1100, 520);

  m_model = new BatchModel(this);
  m_model->TranslateMessage = [](std::u16string_view text) {
    // The main window's boxes go through TranslatedDialogs; a row's text takes the same road.
    struct Capture : Dialogs {
      std::u16string Text;
      void MsgBox(std::u16string_view prompt, int, std::u16string_view) override { Text = prompt; }
      std::u16string InputBox(std::u16string_view, std::u16string_view, std::u16string_view) override {
        return {};
      }
      void SetHourglass(bool) override {}
    } capture;
    TranslatedDialogs(capture).MsgBox(text);
    return capture.Text;
  };
  Table = new QTableView(this);
  Table->setObjectName("rows");
  Table->setModel(m_model);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setWordWrap(false);
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  Table->horizontalHeader()->setStretchLastSection(true);
  const int widths[BatchRows::ColumnCount] = {210, 150, 140, 120, 210, 210, 210, 170};
  for (int c = 0; c < BatchRows::ColumnCount; ++c) Table->setColumnWidth(c, widths[c]);
  // Shown beside the state, where it can be seen without scrolling; copies keep the
  // model's order.
  Table->horizontalHeader()->moveSection(BatchRows::Download, BatchRows::State + 1);

  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  PasteButton = button("paste", "&Paste links");
  RetryButton = button("retryFailed", "&Retry failed");
  ColumnBox = new QComboBox(this);
  ColumnBox->setObjectName("column");
  for (int c = 0; c < BatchRows::ColumnCount; ++c) ColumnBox->addItem(Q(BatchRows::Header(c)));
  ColumnBox->setCurrentIndex(BatchRows::TelecomUrl);
  CopyColumnButton = button("copyColumn", "Copy &column");
  CopyColumnButton->setShortcut(QKeySequence("Ctrl+Shift+C"));
  CopyColumnButton->setToolTip("Copy the chosen column of the selected rows, or of all (Ctrl+Shift+C)");
  CopyRowsButton = button("copyRows", "Copy ro&ws");
  CopyRowsButton->setToolTip("Copy the selected rows, or all, as tab-separated text");
  SaveButton = button("save", "&Save…");
  MirrorBox = new QComboBox(this);
  MirrorBox->setObjectName("mirror");
  for (int m = 0; m < 3; ++m) MirrorBox->addItem(Q(BatchRows::Header(BatchRows::TelecomUrl + m)));
  SendButton = button("sendToAria2", "Sen&d to aria2");
  SendButton->setToolTip("Hand the chosen mirror of the selected rows, or of all, to the download manager");
  WatchBox = new QCheckBox("&Watch clipboard", this);
  WatchBox->setObjectName("watchClipboard");

  Progress = new QProgressBar(this);
  Progress->setObjectName("progress");
  Progress->setRange(0, 0);
  Progress->setValue(0);
  Count = new QLabel(this);
  Count->setObjectName("count");
  Count->setTextFormat(Qt::PlainText);
  Status = new QLabel(this);
  Status->setObjectName("status");
  Status->setTextFormat(Qt::PlainText);
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  auto* commands = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{
           PasteButton, RetryButton, label("Column:", ColumnBox), ColumnBox, CopyColumnButton, CopyRowsButton,
           label("Mirror:", MirrorBox), MirrorBox, SaveButton, SendButton})
    commands->addWidget(w);
  commands->addStretch(1);
  commands->addWidget(WatchBox);
  auto* progress = new QHBoxLayout;
  progress->addWidget(Progress, 1);
  progress->addWidget(Count);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(commands);
  layout->addLayout(progress);
  layout->addWidget(Table, 1);
  layout->addWidget(Status);

  connect(PasteButton, &QPushButton::clicked, this, &BatchWindow::PasteFromClipboard);
  connect(RetryButton, &QPushButton::clicked, this, &BatchWindow::RetryFailed);
  connect(CopyColumnButton, &QPushButton::clicked, this, [this] { CopyColumn(ColumnBox->currentIndex()); });
  connect(CopyRowsButton, &QPushButton::clicked, this, &BatchWindow::CopyRows);
  connect(SaveButton, &QPushButton::clicked, this, &BatchWindow::ChooseFileAndSave);
  connect(SendButton, &QPushButton::clicked, this, &BatchWindow::HandOff);
  connect(WatchBox, &QCheckBox::toggled, this, &BatchWindow::SetClipboardWatch);
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this, &BatchWindow::PasteFromClipboard);

  m_watch = new BatchClipboardWatch(
      m_settings.SharePrefix1, m_settings.SharePrefix2,
      [this](std::vector<std::u16string> links) { AddInputs(links); }, this);
  WatchBox->setChecked(m_settings.BatchClipboardWatch);

  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &BatchWindow::Poll);

  mGetJson::QueryConfig query = QueryConfigFor(m_settings);
  query.Cancel = &m_cancel;
  Resolver::Options options;
  options.Jobs = jobs;
  options.Ordered = false;
  // Message boxes from a thousand queries would bury the window; each row says why it failed.
  options.Messages = nullptr;
  options.Started = [this](std::size_t job) {
    std::lock_guard lock(m_inboxMutex);
    m_startedIn.push_back(job);
    PostDrainLocked();
  };
  options.Done = [this](const Resolved& resolved) {
    std::lock_guard lock(m_inboxMutex);
    m_doneIn.push_back(resolved);
    PostDrainLocked();
  };
  m_resolver = std::make_unique<Resolver>(m_settings, std::move(query), std::move(options));
  UpdateCount();
}

BatchWindow::~BatchWindow() {
  m_cancel = true;
  m_resolver->CancelPending();
  m_resolver.reset();  // joins the workers; what they posted to this window is dropped with it
  m_downloads.reset();
}

void BatchWindow::AddText(std::u16string_view text) {
  if (text.size() > kMaxText) {
    SetStatus(QString("The text is too long to take (more than %1 characters).").arg(kMaxText));
    return;
  }
  AddInputs(FindLinkTexts(text, m_settings.SharePrefix1, m_settings.SharePrefix2, {.Max = kMaxRows}));
}

void BatchWindow::AddInputs(const std::vector<std::u16string>& inputs) {
  std::size_t room = kMaxRows - std::min(kMaxRows, Rows().Size());
  std::vector<std::u16string> taken(inputs.begin(), inputs.begin() + std::min(room, inputs.size()));
  if (taken.size() < inputs.size())
    SetStatus(QString("Only %1 rows fit in one window; %2 inputs were left out.")
                  .arg(kMaxRows)
                  .arg(inputs.size() - taken.size()));
  if (taken.empty()) return;
  std::size_t first = m_model->Add(taken);
  for (std::size_t row = first; row < Rows().Size(); ++row) Submit(row);
  UpdateCount();
}

void BatchWindow::Submit(std::size_t row) {
  m_jobRow.push_back(row);
  m_resolver->Submit(Rows()[row].Input);
}

void BatchWindow::PostDrainLocked() {
  // One drain for whatever arrives meanwhile: a thousand quick replies cost the GUI
  // thread one pass, not a thousand events.
  if (m_drainPosted) return;
  m_drainPosted = true;
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
}

void BatchWindow::Drain() {
  std::vector<std::size_t> started;
  std::vector<Resolved> done;
  {
    std::lock_guard lock(m_inboxMutex);
    started.swap(m_startedIn);
    done.swap(m_doneIn);
    m_drainPosted = false;
  }
  for (std::size_t job : started) m_model->SetQuerying(m_jobRow[job]);
  for (Resolved& resolved : done) m_model->SetResolved(m_jobRow[resolved.Index], std::move(resolved));
  UpdateCount();
  if (!done.empty() && Rows().Done() == Rows().Size() && AllDone) AllDone();
}

void BatchWindow::UpdateCount() {
  const BatchRows& rows = Rows();
  std::size_t done = rows.Done(), failed = rows.CountIn(BatchRow::State::Failure);
  Progress->setRange(0, std::max<int>(1, static_cast<int>(rows.Size())));
  Progress->setValue(static_cast<int>(done));
  Count->setText(QString("%1 of %2 done, %3 failed").arg(done).arg(rows.Size()).arg(failed));
  RetryButton->setEnabled(failed > 0);
}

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
  for (std::size_t row : rows) Submit(row);
  UpdateCount();
  SetStatus(QString("%1 failed rows asked again.").arg(rows.size()));
}

void BatchWindow::CopyColumn(int column) {
  std::vector<std::size_t> rows = ChosenRows();
  std::u16string text = Rows().ColumnLines(rows, column);
  if (text.empty()) {
    SetStatus(QString("No values in the column %1 to copy.").arg(Q(BatchRows::Header(column))));
    return;
  }
  m_watch->SetOwnText(text);
  SetStatus(QString("Copied the column %1 of %2 rows.").arg(Q(BatchRows::Header(column))).arg(rows.size()));
}

void BatchWindow::CopyRows() {
  std::vector<std::size_t> rows = ChosenRows();
  if (rows.empty()) return;
  m_watch->SetOwnText(Rows().TabSeparated(rows));
  SetStatus(QString("Copied %1 rows as tab-separated text.").arg(rows.size()));
}

bool BatchWindow::SaveTo(const QString& path, SaveFormat format) {
  std::vector<std::size_t> rows = ChosenRows();
  QByteArray bytes;
  if (format == SaveFormat::UrlLines)
    bytes = Q(Rows().UrlLines(rows, Mirror())).toUtf8();
  else
    bytes = QByteArray::fromStdString(Rows().JsonLines(rows));
  FileWriteResult written = WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes.toStdString());
  if (!written.Ok) {
    SetStatus("Cannot write " + QString::fromLocal8Bit(written.Error));
    return false;
  }
  SetStatus(QString("Saved to %1.").arg(path));
  return true;
}

void BatchWindow::ChooseFileAndSave() {
  const QString urls = "URLs of the chosen mirror, one per line (*.txt)";
  const QString json = "JSON lines, as vessa-cli resolve --json (*.jsonl)";
  QString filter;
  QString path = QFileDialog::getSaveFileName(this, "Save rows", QString(), urls + ";;" + json, &filter);
  if (path.isEmpty()) return;
  SaveTo(path, filter == json ? SaveFormat::JsonLines : SaveFormat::UrlLines);
}

int BatchWindow::Mirror() const {
  return std::clamp(MirrorBox->currentIndex(), 0, 2);
}

void BatchWindow::HandOff() {
  std::optional<Aria2Endpoint> endpoint = EndpointOf(m_settings);
  if (!endpoint) {
    SetStatus("No download manager is set: give downloadManager in the settings.");
    return;
  }
  if (!m_downloads) m_downloads = std::make_unique<BatchDownloads>(*endpoint);

  int mirror = Mirror();
  std::vector<std::size_t> rows;
  std::vector<Aria2Task> tasks;
  for (std::size_t row : ChosenRows()) {
    const BatchRow& r = Rows()[row];
    if (r.Status != BatchRow::State::Result) continue;
    Aria2Task task = HandOffTask(r.Outcome->Reply.Result, mirror);
    if (task.url.empty()) {
      m_model->SetDownloadText(row, u"not sent: the mirror is empty", true);
    } else if (!HandOffAllowed(task.url)) {
      m_model->SetDownloadText(row, u"not sent: only http, https and ftp URLs are handed off", true);
    } else {
      rows.push_back(row);
      tasks.push_back(std::move(task));
    }
  }
  if (tasks.empty()) {
    SetStatus("No result rows to hand off.");
    return;
  }
  std::vector<bool> checked;
  for (const Aria2Task& task : tasks) checked.push_back(!task.checksum.empty());
  for (std::size_t row : rows) m_model->SetDownloadText(row, u"sending", true);
  SendButton->setEnabled(false);
  m_downloads->AddAll(
      std::move(tasks), [this, rows, checked](std::vector<Aria2Added> added, std::string error) {
        SendButton->setEnabled(true);
        using Fate = Aria2Added::Fate;
        std::size_t sent = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          switch (added[i].What) {
            case Fate::Added:
              ++sent;
              m_model->SetDownload(rows[i], added[i].Gid, checked[i], u"sent");
              break;
            case Fate::Refused:
              m_model->SetDownload(rows[i], {}, false, u"refused: " + ToUtf16(added[i].Message));
              break;
            case Fate::NotSent: m_model->SetDownload(rows[i], {}, false, u"not sent"); break;
            // aria2 may hold it: sending it again could make it twice.
            case Fate::Unknown:
              m_model->SetDownload(rows[i], {}, false, std::u16string(kAria2StateUnknown));
              break;
          }
        }
        QString handed = QString("Handed %1 of %2 downloads to aria2.").arg(sent).arg(rows.size());
        SetStatus(error.empty() ? handed : handed + " The hand-off failed: " + QString::fromStdString(error));
        if (sent && !m_poll.isActive()) m_poll.start();
      });
}

void BatchWindow::Poll() {
  if (m_pollInFlight || !m_downloads) return;
  std::vector<std::size_t> rows;
  std::vector<std::string> gids;
  std::vector<bool> checkSha1;
  for (std::size_t row = 0; row < Rows().Size(); ++row) {
    const BatchRow& r = Rows()[row];
    if (!r.Gid.empty() && !r.DownloadFinished) {
      rows.push_back(row);
      gids.push_back(r.Gid);
      checkSha1.push_back(r.ChecksumGiven);
    }
  }
  if (gids.empty()) {
    m_poll.stop();
    return;
  }
  m_pollInFlight = true;
  m_downloads->StatusAll(
      std::move(gids), std::move(checkSha1),
      [this, rows](std::vector<Aria2Status> status, std::string error) {
        m_pollInFlight = false;
        if (!error.empty())
          SetStatus(QString("Download states unknown: %1").arg(QString::fromStdString(error)));
        for (std::size_t i = 0; i < rows.size() && i < status.size(); ++i) {
          const Aria2Status& s = status[i];
          if (Rows()[rows[i]].Gid != s.Gid) continue;  // handed off again meanwhile
          m_model->SetDownloadText(rows[i], DescribeDownload(s, Rows()[rows[i]].ChecksumGiven),
                                   DownloadEnded(s));
        }
      });
}

void BatchWindow::PasteFromClipboard() {
  AddText(forms::GetClipboardText());
}

void BatchWindow::SetClipboardWatch(bool on) {
  m_watch->SetEnabled(on);
  if (WatchBox->isChecked() != on) WatchBox->setChecked(on);
}

QString BatchWindow::StatusText() const {
  return Status->text();
}

void BatchWindow::SetStatus(const QString& text) {
  Status->setText(text);
}

BatchWindow& BatchLauncher::Open() {
  if (!m_window) m_window = std::make_unique<BatchWindow>(m_settings);
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  return *m_window;
}

void BatchLauncher::SetSettings(Settings settings) {
  m_settings = std::move(settings);
  if (m_window && !m_window->isVisible()) m_window.reset();  // closed: the next one starts afresh
}

void BatchLauncher::OpenWith(std::u16string_view text) {
  Open().AddText(text);
}

void BatchLauncher::Attach(frmVessa& window) {
  window.SetBatchOpener([this](std::u16string_view text) { OpenWith(text); });
}

void ReportWhenDone(BatchWindow& window, std::function<void()> finish) {
  struct Meter {
    QElapsedTimer clock, tick;
    qint64 maxLateMs = 0;
  };
  auto meter = std::make_shared<Meter>();
  meter->clock.start();
  meter->tick.start();
  auto* timer = new QTimer(&window);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, &window,
                   [meter] { meter->maxLateMs = std::max(meter->maxLateMs, meter->tick.restart() - 10); });
  timer->start();
  window.AllDone = [&window, meter, finish] {
    std::printf("batch-rows %zu\nbatch-failed %zu\nbatch-elapsed-ms %lld\ngui-max-stall-ms %lld\n",
                window.Rows().Size(), window.Rows().CountIn(BatchRow::State::Failure),
                static_cast<long long>(meter->clock.elapsed()), static_cast<long long>(meter->maxLateMs));
    std::fflush(stdout);
    if (finish) finish();
  };
}

}  // namespace vessa
