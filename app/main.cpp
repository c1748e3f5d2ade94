// vessa: the main window. --demo serves the upload API from the stand-in service inside
// this process and points the window at it.
#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/BatchWindow.h"
#include "app/Languages.h"
#include "app/Settings.h"
#include "app/SettingsDialog.h"
#include "app/WindowExtras.h"
#include "app/frmVessa.h"
#include "platform/Aria2Agent.h"
#include "platform/BrowserObject.h"
#include "platform/FormsDialogs.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace {

int Usage(FILE* out) {
  std::fputs(
      "usage: vessa [--demo] [--settings FILE] [--configure] [--batch [FILE | -]]\n"
      "  --demo           serve the upload API from the built-in stand-in service and show a demo link\n"
      "  --configure      open the settings dialog alone; the window does not open\n"
      "  --settings FILE  read the settings from FILE instead of the default path\n"
      "  --batch [FILE | -]  open the batch window, with one row per link of FILE or standard input\n"
      "  --batch-report   with --batch: print the time, the longest GUI stall and memory once all rows are "
      "done, then quit\n"
      "  --first-paint-report  print the wall clock and resident memory at the first paint, then quit\n",
      out);
  return out == stdout ? 0 : 2;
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

}  // namespace

// The links of a --batch file ("-": standard input), UTF-8, at most the batch window's bound.
std::optional<std::u16string> ReadBatchInput(const std::string& path) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) {
    std::fprintf(stderr, "vessa: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0 && bytes.size() <= vessa::BatchWindow::kMaxText)
    bytes.append(chunk, n);
  bool failed = std::ferror(in);
  if (in != stdin) std::fclose(in);
  if (failed || bytes.size() > vessa::BatchWindow::kMaxText) {
    std::fprintf(stderr, "vessa: %s: %s\n", path.c_str(),
                 failed ? "read error" : "too large for the batch window");
    return std::nullopt;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return vessa::ToUtf16(bytes);
}

int main(int argc, char** argv) {
  bool demo = false, report = false, configure = false, batch = false, batchReport = false;
  std::string settingsPath, batchPath;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--demo")) {
      demo = true;
    } else if (!std::strcmp(argv[i], "--settings") && i + 1 < argc) {
      settingsPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--configure")) {
      configure = true;
    } else if (!std::strcmp(argv[i], "--first-paint-report")) {
      report = true;
    } else if (!std::strcmp(argv[i], "--batch")) {
      batch = true;
      if (i + 1 < argc && (argv[i + 1][0] != '-' || !std::strcmp(argv[i + 1], "-"))) batchPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--batch-report")) {
      batchReport = true;
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      return Usage(stdout);
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "vessa: unknown option '%s'\n", argv[i]);
      return Usage(stderr);
    }
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("vessa");
  QGuiApplication::setDesktopFileName("vessa");
  vessa::InstallTranslators(app, vessa::MessagesLocale());

  const std::string editedPath = settingsPath.empty() ? vessa::DefaultSettingsPath() : settingsPath;
  if (configure) {
    vessa::SettingsDialog dialog(editedPath);
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
  }

  vessa::SettingsResult loaded = settingsPath.empty()
                                     ? vessa::LoadSettings(vessa::DefaultSettingsPath(), false)
                                     : vessa::LoadSettings(settingsPath, true);
  if (!loaded.Ok) {
    std::fprintf(stderr, "vessa: %s\n", loaded.Error.c_str());
    return 1;
  }
  for (const std::string& warning : loaded.Warnings) std::fprintf(stderr, "vessa: %s\n", warning.c_str());
  vessa::Settings& settings = loaded.Values;

  std::unique_ptr<vessa::standin::Service> service;
  if (demo) {
    service = std::make_unique<vessa::standin::Service>();
    if (!service->Start("127.0.0.1", 0)) {
      std::fputs("vessa: the demo service could not be started\n", stderr);
      return 1;
    }
    settings.ApiHost = vessa::ToUtf16(service->HostPort());
    settings.SampleLink = settings.SharePrefix1 + vessa::ToUtf16(vessa::standin::kDemoPickCodes[0]);
  }

  vessa::forms::FormsDialogs dialogs(settings.AppTitle);
  vessa::AutomationRegistry registry;
  vessa::RegisterBrowserObject(registry);
  std::optional<vessa::Aria2Endpoint> endpoint;
  if (settings.DownloadManager.Configured())
    endpoint = vessa::Aria2Endpoint{settings.DownloadManager.Url(), settings.DownloadManager.Secret};
  vessa::RegisterAria2Agent(registry, endpoint);

  std::optional<std::u16string> batchText;
  if (batch && !batchPath.empty() && !(batchText = ReadBatchInput(batchPath))) return 1;
  vessa::BatchLauncher batchWindow(settings);
  if (batch) {
    vessa::BatchWindow& w = batchWindow.Open();
    if (batchReport)
      vessa::ReportWhenDone(w, [] {
        std::printf("resident-kb %ld\n", ResidentKb());
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    if (batchText) w.AddText(*batchText);
    if (batchReport && w.Rows().Size() == 0) QTimer::singleShot(0, w.AllDone);  // nothing to wait for
    return app.exec();
  }

  vessa::TranslatedDialogs translatedDialogs(dialogs);
  vessa::frmVessa window(vessa::frmVessaConfig::FromSettings(settings), translatedDialogs, registry);
  dialogs.SetParent(&window);
  batchWindow.Attach(window);
  vessa::TranslateWindow(window);
  vessa::WindowExtrasOptions extrasOptions;
  extrasOptions.SettingsPath = editedPath;
  extrasOptions.Demo = demo;
  // Saved settings go to the running window; the demo keeps its own service.
  const std::u16string demoHost = settings.ApiHost;
  extrasOptions.Applied = [&window, &registry, &batchWindow, demo, demoHost](const vessa::Settings& saved) {
    vessa::Settings applied = saved;
    if (demo) applied.ApiHost = demoHost;
    window.SetConfig(vessa::frmVessaConfig::FromSettings(applied));
    batchWindow.SetSettings(applied);
    std::optional<vessa::Aria2Endpoint> savedEndpoint;
    if (applied.DownloadManager.Configured())
      savedEndpoint = vessa::Aria2Endpoint{applied.DownloadManager.Url(), applied.DownloadManager.Secret};
    vessa::RegisterAria2Agent(registry, savedEndpoint);
  };
  auto* extras = new vessa::WindowExtras(window, std::move(extrasOptions));
  FirstPaintReport paintReport;
  if (report) window.installEventFilter(&paintReport);
  window.ShowCentred();
  // First run: no settings file yet, so the dialog comes before any Read can go out.
  if (settingsPath.empty() && !report) QTimer::singleShot(0, extras, [extras] { extras->OfferFirstRun(); });
  int rc = app.exec();
  return rc;
}
