// vessa: the main window. --demo serves the upload API from the stand-in service inside
// this process and points the window at it.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "app/frmVessa.h"
#include "platform/Aria2Agent.h"
#include "platform/BrowserObject.h"
#include "platform/FormsDialogs.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace {

int Usage(FILE* out) {
  std::fputs(
      "usage: vessa [--demo] [--settings FILE]\n"
      "  --demo           serve the upload API from the built-in stand-in service and show a demo link\n"
      "  --settings FILE  read the settings from FILE instead of the default path\n"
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

int main(int argc, char** argv) {
  bool demo = false, report = false;
  std::string settingsPath;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--demo")) {
      demo = true;
    } else if (!std::strcmp(argv[i], "--settings") && i + 1 < argc) {
      settingsPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--first-paint-report")) {
      report = true;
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

  vessa::frmVessa window(vessa::frmVessaConfig::FromSettings(settings), dialogs, registry);
  dialogs.SetParent(&window);
  FirstPaintReport paintReport;
  if (report) window.installEventFilter(&paintReport);
  window.ShowCentred();
  int rc = app.exec();
  return rc;
}
