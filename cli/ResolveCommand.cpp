// vessa-cli resolve: the window's Read command for each link or pick code given,
// printing the five results (or the message the window would show) as soon as each
// is known, in input order.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/aria2/Aria2Agent.h"
#include "adapters/aria2/ManagedAria2.h"
#include "cli/CommandLine.h"
#include "cli/DownloadWatch.h"
#include "cli/LinkInput.h"
#include "cli/TerminalDialogs.h"
#include "cli/TerminalText.h"
#if VESSA_WITH_DEMO
#include "demo/DemoService.h"
#endif
#include "json/JSON.h"
#include "net/FailureCause.h"
#include "net/mGetJson.h"
#include "platform/os/Console.h"
#include "platform/os/Process.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
#include "workflow/Downloads.h"
#include "workflow/LinkFinder.h"
#include "workflow/Resolver.h"
#include "workflow/Settings.h"
#include "workflow/Workflow.h"

namespace vessa::cli {

namespace {

constexpr char kProgram[] = "vessa-cli resolve";
constexpr OptionSyntax kOptions[] = {
    {"json", 0, "", "one JSON object per input line instead"},
    {"settings", 0, "FILE", "the settings file (default $XDG_CONFIG_HOME/vessa/settings.json)"},
    {"api-host", 0, "H[:P]", "the API host, host[:port]"},
    {"jobs", 'j', "N", "up to N queries at once (1 to 64, default 1); output keeps input order"},
    {"send", 0, "N",
     "hand mirror N (1 telecom, 2 netcom, 3 backup) of each result to aria2 (the download manager of the "
     "settings, else an aria2c of its own) and print its GID"},
    {"wait", 0, "", "with --send: wait until aria2 has downloaded and verified each file, or failed"},
    {"demo", 0, "", "start the stand-in service in-process and ask it"},
    {"verbose", 'v', "", "diagnostics on standard error"},
};
constexpr CommandSyntax kSyntax{
    kProgram,
    "[OPTIONS] [LINK ... | -]",
    "Resolves each share link or pick code and prints the file name, SHA1 and the three download URLs. Links "
    "come from the arguments, where - stands for the lines of standard input, else from the lines of "
    "standard input; with --demo and no links, the demo link when standard input is a terminal or gives "
    "none. An argument or line may hold several links and other text around them (a chat message); a pick "
    "code without its link counts where it stands alone. Each result is printed as soon as it is known; "
    "failures go to standard error, naming the input and why.\n",
    kOptions,
};

struct Arguments {
  bool Json = false, Verbose = false, Demo = false, Wait = false;
  int Send = 0;  ///< mirror to hand to the download manager, 1 to 3; 0 for none
  int Jobs = 1;
  std::optional<std::string> SettingsPath, ApiHost;
  std::vector<std::string> Inputs;
};

/// A step run for every input that gave a result, after its output; false marks the
/// input as failed (for example a hand-off to a download manager).
using ResultStep = std::function<bool(const Resolved&)>;

// One line, in one write, so lines from several threads never mix.
void Line(std::FILE* out, std::string text) {
  text += '\n';
  WriteAll(out, text);
}

void Verbose(const Arguments& a, std::string_view text) {
  if (a.Verbose) Line(stderr, std::string(kProgram) + ": " + VisibleText(text));
}

// The arguments; nullopt with the exit status when done already.
std::optional<Arguments> ParseResolveArguments(int argc, char** argv, int& status) {
  std::optional<ParsedArguments> parsed = ParseArguments(kSyntax, argc, argv, status);
  if (!parsed) return std::nullopt;
  Arguments a;
  a.Json = parsed->Has("json");
  a.Verbose = parsed->Has("verbose");
  a.Demo = parsed->Has("demo");
  if (a.Demo && !VESSA_WITH_DEMO) {
    // The demo service's HTTP server library does not build for Windows.
    status = UsageError(kProgram, "--demo is not in this build");
    return std::nullopt;
  }
  a.Wait = parsed->Has("wait");
  a.SettingsPath = parsed->Value("settings");
  a.ApiHost = parsed->Value("api-host");
  if (auto send = parsed->Value("send")) {
    const auto n = ParseNumber(*send, 1, 3);
    if (!n) {
      status = UsageError(kProgram, "--send needs a mirror number, 1, 2 or 3");
      return std::nullopt;
    }
    a.Send = static_cast<int>(*n);
  }
  if (a.Wait && !a.Send) {
    status = UsageError(kProgram, "--wait needs --send");
    return std::nullopt;
  }
  if (a.Wait && !VESSA_WITH_GET) {
    // Watching downloads needs the console's interrupt handling, Linux only so far.
    status = UsageError(kProgram, "--wait is not in this build");
    return std::nullopt;
  }
  if (auto jobs = parsed->Value("jobs")) {
    const auto n = ParseNumber(*jobs, 1, Resolver::kMaxJobs);
    if (!n) {
      status = UsageError(kProgram, "--jobs needs a number from 1 to " + std::to_string(Resolver::kMaxJobs));
      return std::nullopt;
    }
    a.Jobs = static_cast<int>(*n);
  }
  a.Inputs = parsed->Operands();
  return a;
}

void PrintJson(const Resolved& r) {
  Line(stdout, ResolvedJsonLine(r));
}

// A message about one input on standard error: the program, the input quoted, the text.
void InputMessage(std::u16string_view input, std::string_view text) {
  Line(stderr, std::string(kProgram) + ": \"" + VisibleText(input) + "\"" + std::string(text));
}

// A box's prompt as message text: its lines after the first indented, CR LF as a break.
std::string PromptText(std::u16string_view prompt) {
  std::string text;
  while (!prompt.empty()) {
    std::size_t end = prompt.find(u'\n');
    std::u16string_view line = prompt.substr(0, end);
    if (line.ends_with(u'\r')) line.remove_suffix(1);
    prompt = end == std::u16string_view::npos ? std::u16string_view() : prompt.substr(end + 1);
    if (!text.empty() || line.empty()) text += "\n  ";
    text += VisibleText(line);
  }
  return text;
}

// The five results on stdout; a failure on stderr, naming the input and why: the
// window's message (with an error status beside it), or why no reply object came.
void PrintText(const Resolved& r, bool first) {
  if (!r.Queried) return InputMessage(r.Input, " holds no pick code");
  if (r.HasResult()) {
    std::string block = first ? "" : "\n";
    for (int box = 0; box < 5; ++box)
      block += ToUtf8(kResultLabels[box]) + VisibleText(r.Reply.Result[box]) + "\n";
    WriteAll(stdout, block);
    return;
  }
  // A body that broke off is named as such, not by what the parser made of its half.
  if (auto cut = mGetJson::CutOffCause(r.Http, r.ApiHost))
    return InputMessage(r.Input, ": " + VisibleText(mGetJson::English(*cut)));
  if (auto box = MessageFor(r.Reply)) {
    std::string text = ": " + PromptText(box->Prompt);
    if (auto status = mGetJson::ErrorStatusCause(r.Http, r.ApiHost))
      text += " (" + VisibleText(mGetJson::English(*status)) + ")";
    return InputMessage(r.Input, text);
  }
  if (auto cause = NoReplyCauseOf(r))
    return InputMessage(r.Input, ": " + VisibleText(mGetJson::English(*cause)));
  InputMessage(r.Input, ": no reply object");
}

// Hands mirror n of the result to aria2, with the file name and, for a SHA1 of 40
// hexadecimal digits, the checksum aria2 verifies the download against; prints the GID
// aria2 gave it ("aria2 GID: …", or {"gid":…} with --json) and keeps it for the wait.
bool SendToAria2(const Resolved& r, int n, const std::shared_ptr<Aria2Engine>& engine, bool json,
                 std::vector<Download>& sent) {
  Aria2Task task = HandOffTask(r.Reply.Result, n - 1);
  if (task.url.empty()) {
    InputMessage(r.Input, ": mirror " + std::to_string(n) + " is empty");
    return false;
  }
  Download d;
  d.Name = r.Reply.Result[ExtractionResult::FileName];
  d.Sha1 = ToUtf8(r.Reply.Result[ExtractionResult::Sha1]);
  d.Checked = !task.checksum.empty();
  Aria2Agent agent(engine);
  agent.Queue(std::move(task));
  Aria2Reply reply = agent.Commit();
  if (!reply.ok) {
    InputMessage(r.Input, ": hand-off to aria2 failed: " + VisibleText(reply.message));
    return false;
  }
  d.Gid = reply.result.IsText() ? ToUtf8(reply.result.AsText()) : std::string();
  Line(stdout, json ? "{\"gid\":\"" + ToUtf8(EscapeJsonText(ToUtf16(d.Gid))) + "\"}"
                    : "aria2 GID: " + VisibleText(d.Gid));
  sent.push_back(std::move(d));
  return true;
}

}  // namespace

int RunResolve(int argc, char** argv) {
  int status = kExitOk;
  std::optional<Arguments> parsed = ParseResolveArguments(argc, argv, status);
  if (!parsed) return status;
  const Arguments& args = *parsed;
  const std::string prefix = std::string(kProgram) + ": ";

  std::string settingsFrom;
  std::optional<Settings> chosen =
      CommandSettings(kProgram, args.SettingsPath, args.ApiHost, status, &settingsFrom);
  if (!chosen) return status;
  Settings& settings = *chosen;

#if VESSA_WITH_DEMO
  std::optional<demo::DemoService> demo;
  if (args.Demo) {
    demo.emplace(settings.CodePage);
    if (!demo->Start()) {
      Line(stderr, prefix + "cannot start the stand-in service on loopback");
      return kExitFailed;
    }
    settings.ApiHost = ToUtf16(demo->HostPort());
    Verbose(args, "stand-in service at " + demo->BaseUrl());
  }
#endif
  if (args.Verbose) {
    Verbose(args, "settings from " + settingsFrom);
    for (const std::string& line : DescribeSettings(settings)) Verbose(args, "  " + line);
  }

  std::vector<ResultStep> steps;  // per-result steps
  // Without a download manager the command's own aria2 takes the files; it ends with the
  // command, so the command waits for the downloads as with --wait.
  std::shared_ptr<Aria2Engine> engine;
  std::vector<Download> sent;
  bool wait = args.Wait;
  if (args.Send) {
    engine = MakeAria2Engine(settings, "");
    wait = wait || engine->Managed();
    steps.push_back([&args, &engine, &sent](const Resolved& r) {
      return SendToAria2(r, args.Send, engine, args.Json, sent);
    });
  }

  // With --demo and no links, a terminal on standard input (or an input that gives no
  // link) stands for the demo link.
  std::optional<std::u16string> demoLink;
  std::vector<std::string> inputs = args.Inputs;
#if VESSA_WITH_DEMO
  if (args.Demo && inputs.empty()) {
    demoLink = settings.SharePrefix1 + ToUtf16(vessa::demo::kDemoPickCodes[0]);
    if (IsTerminal(stdin)) inputs.push_back(ToUtf8(*demoLink));
  }
#endif

  mGetJson::QueryConfig query = QueryConfigFor(settings);
  if (args.Verbose)
    query.Diagnostic = query.Trace = [&args](std::u16string_view text) { Verbose(args, ToUtf8(text)); };
  TerminalDialogs dialogs;
  Resolver::Options options;
  options.Jobs = args.Jobs;
  options.Messages = &dialogs;
  Resolver resolver(settings, query, options);
  InputFeeder feeder(resolver, settings, std::move(inputs), std::move(demoLink));

  bool allResults = true, first = true;
  while (std::optional<Resolved> r = resolver.Next()) {
    bool ok = false;
    if (std::optional<std::string> note = feeder.Note(r->Index)) {
      Line(stderr, prefix + *note);
    } else {
      if (std::optional<std::u16string> text = feeder.Unlinked(r->Index)) r->Input = std::move(*text);
      if (r->Queried) Verbose(args, "pick code \"" + ToUtf8(r->PickCode) + "\": " + OutcomeName(*r));
      if (args.Json)
        PrintJson(*r);
      else
        PrintText(*r, first);
      ok = r->HasResult();
      if (ok) {
        first = false;
        for (const ResultStep& step : steps) ok = step(*r) && ok;
      }
    }
    allResults = allResults && ok;
    if (!FlushStandardOutput(kProgram)) {
      // The input thread may wait on standard input for ever: end here.
      std::fflush(stderr);
      std::_Exit(kExitFailed);
    }
    feeder.Printed();
  }
  if (feeder.ReadFailed()) {
    Line(stderr, prefix + "reading the inputs failed: out of memory; later inputs were not resolved");
    return kExitFailed;
  }
#if VESSA_WITH_GET
  if (wait && !sent.empty()) {
    CatchInterrupts();
    std::vector<std::size_t> all(sent.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    allResults = WatchDownloads(*engine, sent, all, args.Json, prefix) && allResults;
  }
#endif
  if (engine) engine->Stop();  // a managed aria2 writes its control files as it ends
  return allResults ? kExitOk : kExitFailed;
}

}  // namespace vessa::cli
