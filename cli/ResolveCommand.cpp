// vessa-cli resolve: the window's Read command for each link or pick code given,
// printing the five results (or the message the window would show).
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Resolver.h"
#include "app/Settings.h"
#include "app/Workflow.h"
#include "cli/TerminalDialogs.h"
#include "json/JSON.h"
#include "net/mGetJson.h"
#include "platform/Aria2Agent.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace vessa::cli {

namespace {

constexpr char kUsage[] =
    "usage: vessa-cli resolve [--json] [--settings FILE] [--api-host H] [--verbose] [--demo] [--send N]\n"
    "                         [LINK ...]\n"
    "Resolves each share link or pick code (from the arguments, else one per line from\n"
    "standard input) and prints the file name, SHA1 and the three download URLs.\n"
    "  --json          one JSON object per input line instead\n"
    "  --settings FILE the settings file (default $XDG_CONFIG_HOME/vessa/settings.json)\n"
    "  --api-host H    the API host, host[:port]\n"
    "  --verbose       diagnostics on standard error\n"
    "  --demo          start the stand-in service in-process and ask it\n"
    "  --send N        hand mirror N (1 telecom, 2 netcom, 3 backup) of each result to the\n"
    "                  download manager (aria2, downloadManager in the settings)\n"
    "exit status: 0 every input gave a result, 1 some did not, 2 usage or settings error\n";

struct Arguments {
  bool Json = false, Verbose = false, Demo = false;
  int Send = 0;  ///< mirror to hand to the download manager, 1 to 3; 0 for none
  std::optional<std::string> SettingsPath, ApiHost;
  std::vector<std::string> Inputs;
};

/// A step run for every input that gave a result, after its output; false marks the
/// input as failed (for example a hand-off to a download manager).
using ResultStep = std::function<bool(const Resolved&)>;

void Line(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

void Verbose(const Arguments& a, std::string_view text) {
  if (a.Verbose) Line(stderr, "vessa-cli resolve: " + std::string(text));
}

// Parses the arguments; nullopt with the exit status when done already.
std::optional<Arguments> ParseArguments(int argc, char** argv, int& status) {
  Arguments a;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      status = 0;
      return std::nullopt;
    } else if (options && arg == "--json") {
      a.Json = true;
    } else if (options && arg == "--verbose") {
      a.Verbose = true;
    } else if (options && arg == "--demo") {
      a.Demo = true;
    } else if (options && (arg == "--settings" || arg == "--api-host")) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vessa-cli resolve: %s needs a value\n%s", arg.c_str(), kUsage);
        status = 2;
        return std::nullopt;
      }
      (arg == "--settings" ? a.SettingsPath : a.ApiHost) = argv[++i];
    } else if (options && arg == "--send") {
      std::string n = i + 1 < argc ? argv[++i] : "";
      if (n != "1" && n != "2" && n != "3") {
        std::fprintf(stderr, "vessa-cli resolve: --send needs a mirror number, 1, 2 or 3\n%s", kUsage);
        status = 2;
        return std::nullopt;
      }
      a.Send = n[0] - '0';
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vessa-cli resolve: unknown option '%s'\n%s", arg.c_str(), kUsage);
      status = 2;
      return std::nullopt;
    } else {
      a.Inputs.push_back(arg);
    }
  }
  return a;
}

std::vector<std::string> ReadInputLines() {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;  // blank
    lines.push_back(line);
  }
  return lines;
}

const char* OutcomeName(const Resolved& r) {
  if (!r.Queried) return "emptyPickCode";
  switch (r.Reply.Outcome) {
    case ReplyOutcome::NoReplyObject: return "noReplyObject";
    case ReplyOutcome::ParseError: return "parseError";
    case ReplyOutcome::ServiceFailure: return "serviceFailure";
    case ReplyOutcome::Result: return "result";
    case ReplyOutcome::MalformedReply: return "malformedReply";
  }
  return "";
}

std::string JsonText(std::u16string_view text) {
  return "\"" + ToUtf8(EscapeJsonText(text)) + "\"";
}

void PrintJson(const Resolved& r) {
  const ExtractionResult& x = r.Reply.Result;
  std::string line = "{\"input\":" + JsonText(r.Input) + ",\"pickCode\":" + JsonText(r.PickCode) +
                     ",\"outcome\":\"" + OutcomeName(r) +
                     "\",\"fileName\":" + JsonText(x[ExtractionResult::FileName]) +
                     ",\"sha1\":" + JsonText(x[ExtractionResult::Sha1]) +
                     ",\"telecomUrl\":" + JsonText(x[ExtractionResult::TelecomUrl]) +
                     ",\"netcomUrl\":" + JsonText(x[ExtractionResult::NetcomUrl]) +
                     ",\"backupUrl\":" + JsonText(x[ExtractionResult::BackupUrl]) +
                     ",\"message\":" + JsonText(r.Reply.Message) + "}";
  Line(stdout, line);
}

// The five results on stdout; anything else on stderr as the window would say it.
void PrintText(const Resolved& r, const std::string& apiHost, Dialogs& dialogs, bool first) {
  if (!r.Queried) {
    Line(stderr, "vessa-cli resolve: \"" + ToUtf8(r.Input) + "\" holds no pick code");
    return;
  }
  if (r.HasResult()) {
    if (!first) Line(stdout, "");
    for (int box = 0; box < 5; ++box) Line(stdout, ToUtf8(kResultLabels[box]) + ToUtf8(r.Reply.Result[box]));
    return;
  }
  if (auto box = MessageFor(r.Reply)) {
    dialogs.MsgBox(box->Prompt, box->Style, {});  // the prompt alone, as the box shows it
    return;
  }
  Line(stderr, "vessa-cli resolve: no reply object from " + apiHost + " for pick code \"" +
                   ToUtf8(r.PickCode) + "\"");
}

// Hands mirror n of the result to aria2, with the file name and, for a SHA1 of 40
// hexadecimal digits, the checksum aria2 verifies the download against.
bool SendToAria2(const Resolved& r, int n, const Aria2Endpoint& endpoint) {
  const ExtractionResult& x = r.Reply.Result;
  Aria2Task task;
  task.url = std::u16string(TrimSpaces(x[ExtractionResult::TelecomUrl + n - 1]));
  task.out = x[ExtractionResult::FileName];
  std::u16string sha1 = x[ExtractionResult::Sha1];
  bool hex = sha1.size() == 40;
  for (char16_t& c : sha1) {
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
  }
  if (hex) task.checksum = u"sha-1=" + sha1;
  if (task.url.empty()) {
    Line(stderr,
         "vessa-cli resolve: mirror " + std::to_string(n) + " of \"" + ToUtf8(r.PickCode) + "\" is empty");
    return false;
  }
  Aria2Agent agent(endpoint);
  agent.Queue(std::move(task));
  Aria2Reply reply = agent.Commit();
  if (!reply.ok) {
    Line(stderr, "vessa-cli resolve: hand-off to aria2 failed: " + reply.message);
    return false;
  }
  return true;
}

}  // namespace

int RunResolve(int argc, char** argv) {
  int status = 0;
  std::optional<Arguments> parsed = ParseArguments(argc, argv, status);
  if (!parsed) return status;
  const Arguments& args = *parsed;

  SettingsResult loaded =
      args.SettingsPath ? LoadSettings(*args.SettingsPath, true) : LoadSettings(DefaultSettingsPath(), false);
  for (const std::string& w : loaded.Warnings) Line(stderr, "vessa-cli resolve: " + w);
  if (!loaded.Ok) {
    Line(stderr, "vessa-cli resolve: " + loaded.Error);
    return 2;
  }
  Settings settings = loaded.Values;
  if (args.ApiHost) {
    mGetJson::HostPort hp = mGetJson::SplitHostPort(*args.ApiHost);
    if (hp.Host.empty() || hp.Port == 0) {
      Line(stderr, "vessa-cli resolve: --api-host must be host or host:port (port 1 to 65535)");
      return 2;
    }
    settings.ApiHost = ToUtf16(*args.ApiHost);
  }

  std::optional<standin::Service> demo;
  if (args.Demo) {
    standin::Options o;
    o.ReplyCodePage = settings.CodePage;
    demo.emplace(o);
    if (!demo->Start()) {
      Line(stderr, "vessa-cli resolve: cannot start the stand-in service on loopback");
      return 2;
    }
    settings.ApiHost = ToUtf16(demo->HostPort());
    Verbose(args, "stand-in service at " + demo->BaseUrl());
  }
  if (args.Verbose) {
    Verbose(args, "settings from " + loaded.Path);
    for (const std::string& line : DescribeSettings(settings)) Verbose(args, "  " + line);
  }

  std::vector<std::string> inputs = args.Inputs;
  if (inputs.empty() && args.Demo) {
    inputs.push_back(ToUtf8(settings.SharePrefix1) + std::string(standin::kDemoPickCodes[0]));
  } else if (inputs.empty()) {
    inputs = ReadInputLines();
  }

  TerminalDialogs dialogs;
  if (!mGetJson::OpenSession())
    dialogs.MsgBox(u"初始化失败，程序可能无法正常工作！", vbOKOnly, settings.AppTitle);
  mGetJson::QueryConfig query = QueryConfigFor(settings);
  if (args.Verbose) query.Diagnostic = [&](std::u16string_view text) { Verbose(args, ToUtf8(text)); };

  std::vector<ResultStep> steps;  // per-result steps
  if (args.Send) {
    if (!settings.DownloadManager.Configured()) {
      Line(stderr, "vessa-cli resolve: --send needs a download manager (downloadManager in the settings)");
      return 2;
    }
    Aria2Endpoint endpoint{settings.DownloadManager.Url(), settings.DownloadManager.Secret};
    steps.push_back([&args, endpoint](const Resolved& r) { return SendToAria2(r, args.Send, endpoint); });
  }
  std::string apiHost = ToUtf8(settings.ApiHost);
  bool allResults = true, first = true;
  for (const std::string& input : inputs) {
    Resolved r = ResolveInput(ToUtf16(input), settings, query, &dialogs, nullptr);
    if (r.Queried) Verbose(args, "pick code \"" + ToUtf8(r.PickCode) + "\": " + OutcomeName(r));
    if (args.Json)
      PrintJson(r);
    else
      PrintText(r, apiHost, dialogs, first);
    bool ok = r.HasResult();
    if (ok) {
      first = false;
      for (const ResultStep& step : steps) ok = step(r) && ok;
    }
    allResults = allResults && ok;
    std::fflush(stdout);
  }
  mGetJson::CloseHandles();
  return allResults ? 0 : 1;
}

}  // namespace vessa::cli
