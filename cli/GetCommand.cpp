// vessa-cli get: resolves each link and downloads its file through aria2 (the configured
// download manager, else a managed aria2 of the command's own), every mirror in one
// download, each file checked against its SHA1: by the configured aria2, or here as the
// file of the command's own aria2 lands.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/aria2/Aria2Downloads.h"
#include "adapters/aria2/ManagedAria2.h"
#include "cli/CommandLine.h"
#include "cli/DownloadWatch.h"
#include "cli/LinkInput.h"
#include "cli/TerminalDialogs.h"
#include "cli/TerminalText.h"
#include "demo/DemoService.h"
#include "json/JSON.h"
#include "platform/os/Console.h"
#include "platform/os/Process.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
#include "workflow/Downloads.h"
#include "workflow/Resolver.h"
#include "workflow/Settings.h"

namespace vessa::cli {

namespace {

constexpr char kProgram[] = "vessa-cli get";
constexpr OptionSyntax kOptions[] = {
    {"dir", 'd', "DIR",
     "save the files in DIR (default: downloadFolder of the settings, else the download folder)"},
    {"jobs", 'j', "N", "up to N queries at once (1 to 64, default 4)"},
    {"mirror", 0, "M", "telecom, netcom, backup, or all (default): every mirror in one download"},
    {"json", 0, "", "one JSON object per file: path, size, SHA1 and state"},
    {"settings", 0, "FILE", "the settings file (default $XDG_CONFIG_HOME/vessa/settings.json)"},
    {"api-host", 0, "H[:P]", "the API host, host[:port]"},
    {"demo", 0, "", "start the stand-in service in-process and download its demo files"},
};
constexpr CommandSyntax kSyntax{
    kProgram,
    "[OPTIONS] [LINK ... | -]",
    "Resolves each share link or pick code, as resolve does, and downloads its file through aria2: the "
    "download manager of the settings, else an aria2c of its own that ends with the command. On a terminal a "
    "line per file shows its progress; otherwise only a result line per file is printed. Ctrl+C stops the "
    "downloads cleanly; running the command again resumes them, fetching nothing twice.\n",
    kOptions,
    std::numeric_limits<std::size_t>::max(),
    "Exit status 0 only when every file is complete and its SHA1 verified.",
};

struct Arguments {
  bool Json = false, Demo = false;
  int Jobs = 4;
  int Mirror = kAllMirrors;
  std::optional<std::string> Dir, SettingsPath, ApiHost;
  std::vector<std::string> Inputs;
};

std::optional<Arguments> ParseGetArguments(int argc, char** argv, int& status) {
  std::optional<ParsedArguments> parsed = ParseArguments(kSyntax, argc, argv, status);
  if (!parsed) return std::nullopt;
  Arguments a;
  a.Json = parsed->Has("json");
  a.Demo = parsed->Has("demo");
  a.Dir = parsed->Value("dir");
  a.SettingsPath = parsed->Value("settings");
  a.ApiHost = parsed->Value("api-host");
  if (auto mirror = parsed->Value("mirror")) {
    static constexpr std::string_view kNames[] = {"telecom", "netcom", "backup", "all"};
    const auto* it = std::find(std::begin(kNames), std::end(kNames), *mirror);
    if (it == std::end(kNames)) {
      status = UsageError(kProgram, "--mirror must be telecom, netcom, backup or all");
      return std::nullopt;
    }
    a.Mirror = static_cast<int>(it - std::begin(kNames));
  }
  if (auto jobs = parsed->Value("jobs")) {
    const auto n = ParseNumber(*jobs, 1, Resolver::kMaxJobs);
    if (!n) {
      status = UsageError(kProgram, "--jobs needs a number from 1 to " + std::to_string(Resolver::kMaxJobs));
      return std::nullopt;
    }
    a.Jobs = static_cast<int>(*n);
  }
  if (a.Dir && (a.Dir->empty() || a.Dir->find_first_of("\r\n") != std::string::npos)) {
    status = UsageError(kProgram, "--dir needs a folder name");
    return std::nullopt;
  }
  a.Inputs = parsed->Operands();
  return a;
}

void Line(std::FILE* out, std::string text) {
  text += '\n';
  WriteAll(out, text);
}

}  // namespace

int RunGet(int argc, char** argv) {
  int status = kExitOk;
  std::optional<Arguments> parsed = ParseGetArguments(argc, argv, status);
  if (!parsed) return status;
  const Arguments& args = *parsed;
  const std::string prefix = std::string(kProgram) + ": ";

  std::optional<Settings> chosen = CommandSettings(kProgram, args.SettingsPath, args.ApiHost, status);
  if (!chosen) return status;
  Settings& settings = *chosen;
  if (args.Dir) {
    std::error_code ec;
    std::string dir = *args.Dir;
    if (dir.front() != '/') dir = std::filesystem::absolute(dir, ec).string();
    settings.DownloadFolder = ToUtf16(dir);
  }

  std::optional<demo::DemoService> demo;
  std::vector<std::string> inputs = args.Inputs;
  if (args.Demo) {
    demo.emplace(settings.CodePage);
    if (!demo->Start()) {
      Line(stderr, prefix + "cannot start the stand-in service on loopback");
      return kExitFailed;
    }
    settings.ApiHost = ToUtf16(demo->HostPort());
    if (inputs.empty())
      for (std::string_view code : demo::kDemoPickCodes) inputs.emplace_back(code);
  }

  // Ctrl+C ends the wait below; the downloads then stop in order.
  CatchInterrupts();

  // The command's own aria2 keeps no session: a run again adds the same files, and aria2
  // resumes each from its control file beside it. Its files are on this machine, so their
  // SHA1 is taken here while they land, instead of aria2 reading each file again at its
  // end; without its write cache a piece aria2 calls complete is in the file.
  const bool hashHere = !settings.DownloadManager.Configured();
  std::shared_ptr<Aria2Engine> engine;
  if (hashHere) {
    ManagedAria2Options managed = ManagedAria2For(settings, "");
    managed.ExtraOptions.push_back("disk-cache=0");
    engine = std::make_shared<Aria2Engine>(std::move(managed));
  } else {
    engine = MakeAria2Engine(settings, "");
  }
  const std::string dirOption =
      settings.DownloadManager.Configured() && args.Dir ? DownloadFolderOf(settings) : "";

  mGetJson::QueryConfig query = QueryConfigFor(settings);
  TerminalDialogs dialogs;
  Resolver::Options options;
  options.Jobs = args.Jobs;
  options.Messages = &dialogs;
  Resolver resolver(settings, query, options);
  InputFeeder feeder(resolver, settings, std::move(inputs), std::nullopt);

  bool allOk = true;
  std::vector<Download> downloads;
  std::vector<Aria2Task> tasks;
  while (std::optional<Resolved> r = resolver.Next()) {
    if (std::optional<std::string> note = feeder.Note(r->Index)) {
      Line(stderr, prefix + *note);
      allOk = false;
    } else if (std::optional<std::u16string> text = feeder.Unlinked(r->Index)) {
      Line(stderr, prefix + "\"" + VisibleText(*text) + "\" holds no share link or pick code");
      allOk = false;
    } else if (!r->HasResult()) {
      Line(stderr, prefix + "\"" + VisibleText(r->Input) + "\": " + VisibleText(FailureText(*r)));
      allOk = false;
    } else {
      Aria2Task task = HandOffTask(r->Reply.Result, args.Mirror);
      if (task.url.empty()) {
        Line(stderr, prefix + "\"" + VisibleText(r->Input) + "\": the mirror is empty");
        allOk = false;
      } else {
        task.dir = ToUtf16(dirOption);
        Download d;
        d.Name = r->Reply.Result[ExtractionResult::FileName];
        d.Sha1 = ToUtf8(r->Reply.Result[ExtractionResult::Sha1]);
        d.HashHere = hashHere && !task.checksum.empty();
        if (d.HashHere) task.checksum.clear();
        d.Checked = !task.checksum.empty();
        downloads.push_back(std::move(d));
        tasks.push_back(std::move(task));
      }
    }
    feeder.Printed();
  }
  if (tasks.empty()) return allOk ? kExitOk : kExitFailed;

  std::string error;
  std::optional<Aria2Endpoint> endpoint = engine->Endpoint(error);
  if (!endpoint) {
    Line(stderr, prefix + VisibleText(error));
    return kExitFailed;
  }
  std::vector<Aria2Added> added = Aria2AddAll(*endpoint, tasks, error);
  engine->Added();
  std::vector<std::size_t> watched;  // indexes of downloads that aria2 holds
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    if (i < added.size() && added[i].Ok()) {
      downloads[i].Gid = added[i].Gid;
      watched.push_back(i);
    } else {
      const std::string why = i < added.size() ? added[i].Message : error;
      Line(stderr, prefix + VisibleText(downloads[i].Name) + ": not handed to aria2: " + VisibleText(why));
      allOk = false;
    }
  }

  allOk = WatchDownloads(*engine, downloads, watched, args.Json, prefix) && allOk;
  // A managed aria2 writes its control files as it ends, which takes it a second. With
  // every download complete it has none to write: it is ended at once.
  const bool allComplete = std::all_of(watched.begin(), watched.end(), [&](std::size_t i) {
    return downloads[i].Reported && downloads[i].Last.Status == Aria2Status::State::Complete;
  });
  if (allComplete && engine->Managed())
    engine->Managed()->Stop(std::chrono::milliseconds(0));
  else
    engine->Stop();
  FlushStandardOutput(kProgram);
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace vessa::cli
