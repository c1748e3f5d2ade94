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
#include "cli/CommandLine.h"
#include "cli/TerminalDialogs.h"
#include "cli/TerminalText.h"
#if VESSA_WITH_DEMO
#include "demo/DemoService.h"
#endif
#include "json/JSON.h"
#include "net/FailureCause.h"
#include "net/mGetJson.h"
#include "platform/os/Process.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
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
    {"send", 0, "N", "hand mirror N (1 telecom, 2 netcom, 3 backup) of each result to the download manager"},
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

/// Longest input line taken; a longer one fails as an input.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
/// Inputs read ahead of the output, at most.
constexpr std::size_t kReadAhead = 4096;

struct Arguments {
  bool Json = false, Verbose = false, Demo = false;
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

// One byte of standard input without the stream's lock: only the input thread reads it.
int NextInputByte() {
#ifdef _WIN32
  return _getc_nolock(stdin);
#else
  return getc_unlocked(stdin);
#endif
}

// Reads one line of standard input without its line break; false at the end of input.
// A line longer than kMaxLineBytes is read to its end and comes back empty, too long set.
bool ReadLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c;
  while ((c = NextInputByte()) != EOF && c != '\n') {
    if (line.size() < kMaxLineBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (c == EOF && line.empty() && !tooLong) return false;
  if (tooLong) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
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
// hexadecimal digits, the checksum aria2 verifies the download against.
bool SendToAria2(const Resolved& r, int n, const Aria2Endpoint& endpoint) {
  Aria2Task task = HandOffTask(r.Reply.Result, n - 1);
  if (task.url.empty()) {
    InputMessage(r.Input, ": mirror " + std::to_string(n) + " is empty");
    return false;
  }
  Aria2Agent agent(endpoint);
  agent.Queue(std::move(task));
  Aria2Reply reply = agent.Commit();
  if (!reply.ok) {
    InputMessage(r.Input, ": hand-off to aria2 failed: " + VisibleText(reply.message));
    return false;
  }
  return true;
}

// Feeds the resolver from the arguments and standard input on a thread of its own, so
// each input starts as soon as it arrives; stays at most kReadAhead inputs ahead of the
// output.
class InputFeeder {
 public:
  InputFeeder(Resolver& resolver, const Settings& settings, std::vector<std::string> inputs,
              std::optional<std::u16string> demoLink)
      : m_resolver(resolver),
        m_prefix1(settings.SharePrefix1),
        m_prefix2(settings.SharePrefix2),
        m_inputs(std::move(inputs)),
        m_demoLink(std::move(demoLink)) {
    m_thread = std::thread([this] {
      // An exception leaving this thread would end the program: reading stops instead,
      // and what was submitted still resolves.
      try {
        Feed();
      } catch (...) {
        m_readFailed = true;
      }
      m_resolver.Finish();
    });
  }
  ~InputFeeder() { m_thread.join(); }

  /// Whether reading the inputs stopped on a failure (memory ran out); known once
  /// Resolver::Next has given its last result.
  bool ReadFailed() const { return m_readFailed; }

  /// One more result has been printed.
  void Printed() {
    {
      std::lock_guard lock(m_mutex);
      ++m_printed;
    }
    m_room.notify_one();
  }
  /// The text of the input at index when it held no link or pick code, if it did not.
  std::optional<std::u16string> Unlinked(std::size_t index) {
    std::lock_guard lock(m_mutex);
    auto it = m_unlinked.find(index);
    if (it == m_unlinked.end()) return std::nullopt;
    std::u16string text = std::move(it->second);
    m_unlinked.erase(it);
    return text;
  }
  /// Why the input at index failed before its query (a line too long), if it did.
  std::optional<std::string> Note(std::size_t index) {
    std::lock_guard lock(m_mutex);
    auto it = m_notes.find(index);
    if (it == m_notes.end()) return std::nullopt;
    std::string note = std::move(it->second);
    m_notes.erase(it);
    return note;
  }

 private:
  void Submit(std::u16string input, std::optional<std::string> note = std::nullopt,
              std::optional<std::u16string> unlinked = std::nullopt) {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_submitted - m_printed < kReadAhead; });
    if (note) m_notes.emplace(m_submitted, std::move(*note));
    if (unlinked) m_unlinked.emplace(m_submitted, std::move(*unlinked));
    ++m_submitted;
    lock.unlock();
    m_resolver.Submit(std::move(input));
  }

  // The links and bare pick codes of one argument or line, each an input of its own; a
  // text with none is reported as it stands, with no query.
  void SubmitLinksOf(std::string_view text) {
    std::u16string utf16 = ToUtf16(text);
    std::vector<std::u16string> links = FindLinkTexts(utf16, m_prefix1, m_prefix2);
    if (links.empty()) Submit(u"", std::nullopt, std::move(utf16));
    for (std::u16string& link : links) Submit(std::move(link));
  }

  void FeedStandardInput() {
    std::string line;
    bool tooLong;
    for (std::size_t number = 1; ReadLine(line, tooLong); ++number) {
      if (tooLong)
        Submit(u"", "line " + std::to_string(number) + " of standard input is longer than " +
                        std::to_string(kMaxLineBytes) + " bytes");
      else if (line.find_first_not_of(" \t") != std::string::npos)  // blank lines are skipped
        SubmitLinksOf(line);
    }
  }

  void Feed() {
    if (m_inputs.empty()) {
      FeedStandardInput();
    } else {
      bool stdinRead = false;
      for (const std::string& input : m_inputs) {
        if (input != "-") {
          SubmitLinksOf(input);
        } else if (!stdinRead) {
          stdinRead = true;
          FeedStandardInput();
        }
      }
    }
    if (m_demoLink && m_submitted == 0) Submit(*m_demoLink);
  }

  Resolver& m_resolver;
  std::u16string m_prefix1, m_prefix2;
  std::vector<std::string> m_inputs;
  std::optional<std::u16string> m_demoLink;
  std::mutex m_mutex;
  std::condition_variable m_room;
  std::size_t m_submitted = 0, m_printed = 0;
  std::map<std::size_t, std::string> m_notes;
  std::map<std::size_t, std::u16string> m_unlinked;
  std::atomic<bool> m_readFailed{false};
  std::thread m_thread;
};

}  // namespace

int RunResolve(int argc, char** argv) {
  int status = kExitOk;
  std::optional<Arguments> parsed = ParseResolveArguments(argc, argv, status);
  if (!parsed) return status;
  const Arguments& args = *parsed;
  const std::string prefix = std::string(kProgram) + ": ";

  SettingsResult loaded =
      args.SettingsPath ? LoadSettings(*args.SettingsPath, true) : LoadSettings(DefaultSettingsPath(), false);
  for (const std::string& w : loaded.Warnings) Line(stderr, prefix + VisibleText(w));
  if (!loaded.Ok) {
    Line(stderr, prefix + VisibleText(loaded.Error));
    return kExitUsage;
  }
  Settings settings = loaded.Values;
  if (args.ApiHost) {
    if (CheckApiHost(ToUtf16(*args.ApiHost)) != SettingsProblem::None)
      return UsageError(kProgram, "--api-host must be host or host:port (port 1 to 65535)");
    settings.ApiHost = ToUtf16(*args.ApiHost);
  }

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
    Verbose(args, "settings from " + loaded.Path);
    for (const std::string& line : DescribeSettings(settings)) Verbose(args, "  " + line);
  }

  std::vector<ResultStep> steps;  // per-result steps
  if (args.Send) {
    if (!settings.DownloadManager.Configured()) {
      Line(stderr, prefix + "--send needs a download manager (downloadManager in the settings)");
      return kExitUsage;
    }
    Aria2Endpoint endpoint{settings.DownloadManager.Url(), settings.DownloadManager.Secret};
    steps.push_back([&args, endpoint](const Resolved& r) { return SendToAria2(r, args.Send, endpoint); });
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
  return allResults ? kExitOk : kExitFailed;
}

}  // namespace vessa::cli
