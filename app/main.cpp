// vessa: the main window, in the window module (vessa-window.so) that the launcher
// opens. --demo serves the upload API from the demo service inside this process (opened
// from its module) and points the window at it.
#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/aria2/Aria2Agent.h"
#include "app/BatchWindow.h"
#include "app/Languages.h"
#include "app/LinkHandOver.h"
#include "app/SettingsDialog.h"
#include "app/WindowExtras.h"
#include "app/frmVessa.h"
#include "demo/DemoModule.h"
#include "demo/DemoService.h"
#include "forms/FormsDialogs.h"
#include "platform/automation/BrowserObject.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileRead.h"
#include "platform/files/UserFolders.h"
#include "text/Utf.h"
#include "workflow/Downloads.h"
#include "workflow/LinkFinder.h"
#include "workflow/Settings.h"

namespace {

constexpr char kTryHelp[] = "Try 'vessa --help' for more information.\n";

// The options of the window; Qt's own (-platform, -style, -reverse, ...) are taken by
// QApplication before these are parsed.
struct WindowOptions {
  QCommandLineOption demo{"demo",
                          "Serve the upload API from the built-in stand-in service and show a demo link."};
  QCommandLineOption settings{"settings", "Read the settings from FILE instead of the default path.", "FILE"};
  QCommandLineOption configure{"configure", "Open the settings dialog alone; the window does not open."};
  QCommandLineOption batch{
      "batch", "Open the batch window, with one row per link of FILE, or of standard input for \"-\"."};
  // For measurements, as --first-paint-report; not in the help.
  QCommandLineOption batchReport{
      "batch-report",
      "With --batch: print the time, the longest GUI stall and memory once all rows are "
      "done, then quit."};
  QCommandLineOption firstPaintReport{"first-paint-report"};  // for measurements; not in the help
  QCommandLineOption help = QCommandLineOption({"h", "help"}, "Show this help and exit.");
  QCommandLineOption verbose{
      {"v", "verbose"},
      "Print diagnostics on standard error: the settings read and the steps of each query."};
  QCommandLineOption version{"version", "Show the version and exit."};

  explicit WindowOptions(QCommandLineParser& parser) {
    batchReport.setFlags(QCommandLineOption::HiddenFromHelp);
    firstPaintReport.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.setApplicationDescription(
        "Turns a share link or pick code into the file's name, SHA1 and download URLs.\n"
        "Qt's own options (-platform, -style, -reverse, ...) are accepted as well.\n"
        "Exit status: 0 on a normal close, 1 when the demo service fails, 2 on a usage or settings error or "
        "a --batch file that cannot be read.");
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(
        {demo, settings, configure, batch, batchReport, firstPaintReport, verbose, help, version});
    parser.addPositionalArgument("LINK",
                                 "Share links or pick codes to read: one in the window, several in the batch "
                                 "window; a vessa already running takes them. With --batch: FILE, the links "
                                 "one a line (\"-\": standard input).",
                                 "[LINK... | --batch FILE | -]");
  }
};

// --help and --version need no display: they are answered before QApplication, which
// would stop the program when no display can be reached.
std::optional<int> AnswerWithoutDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      QCoreApplication core(argc, argv);
      QCoreApplication::setApplicationName("vessa");
      QCommandLineParser parser;
      WindowOptions options(parser);
      std::fputs(parser.helpText().toUtf8().constData(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (arg == "--version") {
      std::printf("vessa %s\n", VESSA_VERSION);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  }
  return std::nullopt;
}

long long RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// For measurements: on the window's first paint, print the wall clock and the resident
// memory, then quit.
class FirstPaintReport : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      QTimer::singleShot(0, [] {
        std::printf("first-paint-realtime-ns %lld\nresident-kb %ld\n", RealtimeNs(), ResidentKb());
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool m_done = false;
};

// The links of a --batch file ("-": standard input), UTF-8, at most the batch window's
// bound; read as the settings file is, so a folder, a device or a FIFO is refused. Without
// Text, Error says why, with the file's name.
struct BatchInput {
  std::optional<std::u16string> Text;
  std::string Error;
};

BatchInput ReadBatchInput(const std::string& path) {
  const bool fromStdin = path == "-";
  const vessa::BoundedRead read =
      fromStdin ? vessa::ReadBoundedStandardInput(vessa::BatchWindow::kMaxText)
                : vessa::ReadBoundedFile(path, vessa::BatchWindow::kMaxText, "links file");
  if (!read.Bytes) return {std::nullopt, (fromStdin ? "standard input" : path) + ": " + read.Error};
  std::string_view bytes = *read.Bytes;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return {vessa::ToUtf16(bytes), {}};
}

// The settings of --settings PATH, or of the default path (which need not exist).
vessa::SettingsResult LoadStartSettings(const std::string& settingsPath) {
  return settingsPath.empty() ? vessa::LoadSettings(vessa::DefaultSettingsPath(), false)
                              : vessa::LoadSettings(settingsPath, true);
}

// `vessa --batch FILE`: the settings and the links read, and the links resolving, before
// Qt starts, so that they resolve while Qt, the fonts and the window are made.
struct EarlyBatch {
  std::string SettingsPath, BatchPath;
  vessa::SettingsResult Loaded;
  std::optional<BatchInput> Input;  ///< read only when the settings were
  vessa::BatchHeadStart Head;       ///< under way only when the links were read
};

// Nothing when the arguments are not those of a batch window, or hold an option of Qt's
// own (unknown here, taken by QApplication later): the window then starts as usual.
std::optional<EarlyBatch> StartBatchEarly(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--") return std::nullopt;
    args << QString::fromLocal8Bit(argv[i]);
  }
  QCommandLineParser parser;
  WindowOptions options(parser);
  if (!parser.parse(args) || !parser.isSet(options.batch) || parser.isSet(options.demo) ||
      parser.isSet(options.configure) || parser.positionalArguments().size() > 1)
    return std::nullopt;
  EarlyBatch early;
  early.SettingsPath = parser.value(options.settings).toStdString();
  if (parser.isSet(options.settings) && early.SettingsPath.empty()) return std::nullopt;
  if (!parser.positionalArguments().isEmpty())
    early.BatchPath = parser.positionalArguments().front().toStdString();
  early.Loaded = LoadStartSettings(early.SettingsPath);
  if (!early.Loaded.Ok || early.BatchPath.empty()) return early;
  early.Input = ReadBatchInput(early.BatchPath);
  if (early.Input->Text)
    early.Head = vessa::StartBatch(early.Loaded.Values, *early.Input->Text, vessa::BatchLauncher::kJobs);
  return early;
}

}  // namespace

// The program's own start: the launcher (Launcher.cpp) opens this module and calls it.
extern "C" __attribute__((visibility("default"))) int vessa_window_main(int argc, char** argv) {
  if (auto rc = AnswerWithoutDisplay(argc, argv)) return *rc;
  std::optional<EarlyBatch> early = StartBatchEarly(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName("vessa");
  QApplication::setApplicationVersion(VESSA_VERSION);
  QGuiApplication::setDesktopFileName("vessa");

  QCommandLineParser parser;
  WindowOptions options(parser);
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "vessa: %s\n%s", parser.errorText().toLocal8Bit().constData(), kTryHelp);
    return 2;
  }
  // With --batch one argument, the batch window's links; without, the links to read.
  const QStringList arguments = parser.positionalArguments();
  const bool batch = parser.isSet(options.batch), batchReport = parser.isSet(options.batchReport);
  if (batch && arguments.size() > 1) {
    std::fprintf(stderr, "vessa: unexpected argument '%s'\n%s", arguments.back().toLocal8Bit().constData(),
                 kTryHelp);
    return 2;
  }
  const std::string batchPath =
      batch && !arguments.isEmpty() ? arguments.front().toStdString() : std::string();
  std::u16string links;  // the LINK arguments, one a line
  if (!batch)
    for (const QString& argument : arguments) links += vessa::forms::FromQString(argument) + u'\n';
  const bool demo = parser.isSet(options.demo), report = parser.isSet(options.firstPaintReport);
  const std::string settingsPath = parser.value(options.settings).toStdString();
  if (parser.isSet(options.settings) && settingsPath.empty()) {
    std::fprintf(stderr, "vessa: --settings needs a file name\n%s", kTryHelp);
    return 2;
  }

  // After the options: usage errors on the terminal stay in English, as the help is.
  vessa::InstallTranslators(app, vessa::MessagesLocale());

  const std::string editedPath = settingsPath.empty() ? vessa::DefaultSettingsPath() : settingsPath;
  if (parser.isSet(options.configure)) {
    vessa::SettingsDialog dialog(editedPath);
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
  }

  // The early start read what this run reads; it stands only if it read the same.
  if (early && (!batch || early->SettingsPath != settingsPath || early->BatchPath != batchPath))
    early.reset();
  vessa::SettingsResult loaded = early ? std::move(early->Loaded) : LoadStartSettings(settingsPath);
  if (!loaded.Ok) {
    std::fprintf(stderr, "vessa: %s\n", loaded.Error.c_str());
    // Without a screen (a script, a test) nobody could answer the box.
    if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal")
      return 2;
    // Started from a desktop menu nobody sees standard error: the box says where and why,
    // and offers to mend the file, to go on with the defaults this once, or to quit.
    vessa::StartSettings start = vessa::AskAboutUnreadableSettings(loaded, editedPath);
    if (start.Quit) return 2;
    loaded.Ok = true;
    loaded.Values = start.Values;
    loaded.Warnings.clear();
  }
  for (const std::string& warning : loaded.Warnings) std::fprintf(stderr, "vessa: %s\n", warning.c_str());
  vessa::Settings& settings = loaded.Values;

  std::unique_ptr<vessa::demo::DemoModule> service;
  if (demo) {
    std::string why;
    if (!(service = vessa::demo::DemoModule::Start(why))) {
      std::fprintf(stderr, "vessa: %s\n", why.c_str());
      return 1;
    }
    settings.ApiHost = vessa::ToUtf16(service->HostPort());
    settings.SampleLink = settings.SharePrefix1 + vessa::ToUtf16(vessa::demo::kDemoPickCodes[0]);
  }

  // With --verbose the settings, and what each query of the window does, go to standard error.
  const bool verbose = parser.isSet(options.verbose);
  if (verbose) {
    std::fprintf(stderr, "vessa: settings from %s\n", loaded.Path.c_str());
    for (const std::string& line : vessa::DescribeSettings(settings))
      std::fprintf(stderr, "vessa:   %s\n", line.c_str());
  }
  auto windowConfig = [verbose](const vessa::Settings& s) {
    vessa::frmVessaConfig config = vessa::frmVessaConfig::FromSettings(s);
    if (verbose)
      config.Query.Diagnostic = config.Query.Trace = [](std::u16string_view text) {
        std::fprintf(stderr, "vessa: %s\n", vessa::ToUtf8(text).c_str());
      };
    return config;
  };

  vessa::forms::FormsDialogs dialogs(settings.AppTitle);
  vessa::AutomationRegistry registry;
  vessa::RegisterBrowserObject(registry);
  // The batch rows and the aria2 session are kept by one window process of the user at a
  // time: a second one (another settings file, a hand-over that went unanswered) keeps
  // neither, rather than both writing over them. A measuring run keeps none; nor does a
  // demo run, whose rows and downloads point at a stand-in that is gone once it ends.
  std::unique_ptr<vessa::FileLock> stateLock;
  if (!batchReport && !demo) {
    std::string why;
    stateLock = vessa::FileLock::TryTake(vessa::UserStatePath("vessa/state.lock"), why);
    if (!stateLock)
      std::fprintf(stderr, "vessa: %s; this window keeps no batch rows or downloads for the next start\n",
                   why.empty() ? "another Vessa window keeps the batch rows" : why.c_str());
  }
  const bool keep = stateLock != nullptr;
  // One engine for both windows: the configured download manager, else a managed aria2
  // saving into the download folder (started on the first hand-off, stopped at the end).
  auto engineFor = [keep](vessa::Settings s) {
    if (s.DownloadFolder.empty())
      s.DownloadFolder =
          vessa::forms::FromQString(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    return vessa::MakeAria2Engine(s, keep ? "aria2.session" : "");
  };
  std::vector<std::shared_ptr<vessa::Aria2Engine>> engines{engineFor(settings)};
  vessa::RegisterAria2Agent(registry, engines.back());

  std::optional<std::u16string> batchText;
  if (batch && !batchPath.empty()) {
    BatchInput input = early && early->Input ? std::move(*early->Input) : ReadBatchInput(batchPath);
    if (!input.Text) {
      std::fprintf(stderr, "vessa: %s\n", input.Error.c_str());
      return 2;
    }
    batchText = std::move(input.Text);
  }
  vessa::BatchLauncher batchWindow(settings, keep ? vessa::DefaultBatchStorePath() : std::string());
  batchWindow.SetEngine(engines.back());
  // Ends the managed aria2 after the windows have gone (it writes its session, so what is
  // unfinished goes on at the next start); the program ends without waiting for it.
  struct StopEngines {
    std::vector<std::shared_ptr<vessa::Aria2Engine>>& Engines;
    ~StopEngines() {
      for (auto& engine : Engines) engine->StopWithoutWaiting();
    }
  } stopEngines{engines};
  if (batch) {
    vessa::BatchWindow& w = early && early->Head.Resolving ? batchWindow.OpenWith(std::move(early->Head))
                            : batchText                    ? batchWindow.OpenWith(*batchText)
                                                           : batchWindow.Open();
    // A measuring run keeps nothing: once its figures are out it ends at once, without
    // taking the windows, fonts and modules down piece by piece.
    if (batchReport)
      vessa::ReportWhenDone(w, [&engines] {
        std::printf("resident-kb %ld\n", ResidentKb());
        for (auto& engine : engines) engine->StopWithoutWaiting();
        std::_Exit(std::fflush(nullptr) == 0 ? 0 : 1);
      });
    if (batchReport && w.Rows().Size() == 0) QTimer::singleShot(0, w.AllDone);  // nothing to wait for
    return app.exec();
  }

  if (!links.empty()) {
    for (const QString& argument : arguments)
      if (vessa::FindLinks(vessa::forms::FromQString(argument), settings.SharePrefix1, settings.SharePrefix2)
              .empty()) {
        std::fprintf(stderr, "vessa: '%s' holds no share link or pick code\n%s",
                     argument.toLocal8Bit().constData(), kTryHelp);
        return 2;
      }
    // A window already running reads them; this one ends.
    if (!demo && !report && vessa::HandToRunningInstance(links)) return 0;
  }

  vessa::TranslatedDialogs translatedDialogs(dialogs);
  vessa::frmVessa window(windowConfig(settings), translatedDialogs, registry);
  dialogs.SetParent(&window);
  batchWindow.Attach(window);
  vessa::TranslateWindow(window);
  vessa::WindowExtrasOptions extrasOptions;
  extrasOptions.SettingsPath = editedPath;
  extrasOptions.Demo = demo;
  extrasOptions.OpenBatch = [&batchWindow] { batchWindow.Open(); };
  // Saved settings go to the running window; the demo keeps its own service.
  const std::u16string demoHost = settings.ApiHost;
  extrasOptions.Applied = [&window, &registry, &batchWindow, &engines, engineFor, demo, demoHost,
                           windowConfig](const vessa::Settings& saved) {
    vessa::Settings applied = saved;
    if (demo) applied.ApiHost = demoHost;
    window.SetConfig(windowConfig(applied));
    batchWindow.SetSettings(applied);
    // The earlier engine stays until the end: an open batch window may still use it.
    engines.push_back(engineFor(applied));
    vessa::RegisterAria2Agent(registry, engines.back());
    batchWindow.SetEngine(engines.back());
  };
  auto* extras = new vessa::WindowExtras(window, std::move(extrasOptions));
  FirstPaintReport paintReport;
  if (report) window.installEventFilter(&paintReport);
  window.ShowCentred();
  // Later `vessa LINK…` hand their links to this window.
  vessa::LinkServer linkServer(
      [&window, &batchWindow](std::u16string text) { vessa::OpenLinks(window, batchWindow, text); });
  if (!demo && !report) linkServer.Listen();
  // First run: no settings file yet, so the dialog comes before any Read can go out,
  // that of the links given included.
  QTimer::singleShot(0, extras, [&, extras] {
    if (settingsPath.empty() && !report) extras->OfferFirstRun();
    if (!links.empty()) vessa::OpenLinks(window, batchWindow, links);
  });
  int rc = app.exec();
  return rc;
}
