// Hand-off and status of many downloads in system.multicalls of bounded size.
#include "adapters/aria2/Aria2Downloads.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <utility>

#include "json/JSON.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// aria2's texts are shown to people; a bound keeps a hostile reply from filling a cell.
constexpr std::size_t kMaxMessage = 300;

// Sends lists of aria2 calls bundled into system.multicall and sorts the answers back to the items
// they belong to. CallText writes each call, Runs cuts the list to size, Multicall sends a run
// through Aria2Call, and Entries and EntryResult unpack the reply. Status and piece queries go
// through AskAll, which may ask a run again in halves; hand-off has its own loop that does not
// repeat, since a second aria2.addUri could start a download twice. The caller's error text
// doubles as the stop flag: once it is set no further exchange is made, so the public functions
// clear it first. The rest puts a status into words and decides whether to keep asking.
std::string JsonString(std::string_view utf8) {
  return '"' + ToUtf8(EscapeJsonText(ToUtf16(utf8))) + '"';
}

std::string Bounded(std::u16string_view text) {
  std::u16string out;
  // The bound counts UTF-16 units, so the UTF-8 result can be longer: 300 Chinese characters give
  // 900 bytes.
  for (char16_t c : text.substr(0, kMaxMessage)) out += (c < 0x20 || c == 0x7F) ? u' ' : c;
  return ToUtf8(out);
}

std::string TextOf(const Dictionary& d, std::u16string_view key) {
  const Value& v = d.Item(key);
  return v.IsText() ? Bounded(v.AsText()) : std::string();
}

std::int64_t NumberOf(const Dictionary& d, std::u16string_view key) {
  std::string text = TextOf(d, key);  // aria2 writes its numbers as texts
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be a number that fits: "12x", "-5", an empty text and an overflow all give
  // 0, so callers can rely on a value of 0 or more.
  return ec == std::errc() && end == text.data() + text.size() && n >= 0 ? n : 0;
}

// One call inside a multicall: {"methodName": method, "params": ["token:…", <params>]}.
// The multicall itself takes no token; aria2 checks the one of every call inside.
std::string CallText(const Aria2Endpoint& endpoint, std::string_view method, const std::string& params) {
  std::string call = "{\"methodName\":" + JsonString(method) + ",\"params\":[";
  // The comma is added only when parameters follow the token, as a trailing one would be invalid
  // JSON.
  if (!endpoint.secret.empty()) call += JsonString("token:" + endpoint.secret) + (params.empty() ? "" : ",");
  return call + params + "]}";
}

// One multicall of the calls [begin, end).
Aria2Reply Multicall(const Aria2Endpoint& endpoint, const std::vector<std::string>& calls, std::size_t begin,
                     std::size_t end, long timeoutMs) {
  // Two nested lists: Aria2Call strips the outer pair as the brackets of the parameter list, and
  // the inner one is the multicall's single argument, the array of calls.
  std::string text = "[[";
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) text += ',';
    text += calls[i];
  }
  text += "]]";
  // The copy keeps the URL and the cancel object but not the secret; otherwise Aria2Call would put
  // a token in front of the array of calls.
  Aria2Endpoint bare = endpoint;
  bare.secret.clear();
  return Aria2Call(bare, "system.multicall", text, timeoutMs);
}

using Run = std::pair<std::size_t, std::size_t>;

// The calls cut into [begin, end) runs of at most maxCalls calls and maxBytes of text.
std::vector<Run> Runs(const std::vector<std::string>& calls, std::size_t maxBytes, std::size_t maxCalls) {
  std::vector<Run> runs;
  std::size_t begin = 0, bytes = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    std::size_t more = calls[i].size() + 1;  // with its comma
    // i > begin lets a call that is over the limit by itself form its own run instead of an empty
    // one. With maxBytes 10 and three calls of 4 characters, each counts 5: two reach 10, the
    // third would make 15, so the runs are [0,2) and [2,3).
    if (i > begin && (i - begin >= maxCalls || bytes + more > maxBytes)) {
      runs.emplace_back(begin, i);
      begin = i;
      bytes = 0;
    }
    bytes += more;
  }
  // Closes the last run. An empty list gives no runs, and so no exchange at all.
  if (begin < calls.size()) runs.emplace_back(begin, calls.size());
  return runs;
}

// The reply's entry for a call: its one result, or its fault's message.
const Value* EntryResult(const Value& entry, std::string& fault) {
  // A success comes wrapped in a list of one, and collections count from 1. The returned pointer
  // points into the reply, so it must not be used after the Aria2Reply is gone.
  if (Collection* one = entry.AsCollection(); one && one->Count() == 1) return &one->Item(1);
  if (Dictionary* d = entry.AsDictionary()) {
    fault = TextOf(*d, u"message");
    if (fault.empty()) fault = "no reason given";
    if (fault == "Unauthorized") fault = "authorization failed, check the RPC secret";
  } else {
    fault = "unexpected reply entry";
  }
  return nullptr;
}

// The reply's entries, one per call, or nullptr with error set.
Collection* Entries(const Aria2Reply& reply, std::size_t calls, std::string& error) {
  if (!reply.ok) {
    error = reply.message;
    return nullptr;
  }
  Collection* list = reply.result.AsCollection();
  // Entries are matched to calls by position alone, so a list of another length could credit an
  // answer to the wrong download and is rejected whole.
  if (!list || static_cast<std::size_t>(list->Count()) != calls) {
    error = "aria2 gave a reply of another shape to system.multicall";
    return nullptr;
  }
  return list;
}

// Calls that change nothing, run by run: each answer goes to take(call, entry); a run
// whose reply passes the cap is asked again in halves. Once an exchange fails, error says
// why and every call not answered goes to lose.
void AskAll(const Aria2Endpoint& endpoint, const std::vector<std::string>& calls, std::size_t maxCalls,
            std::size_t maxBytes, long timeoutMs, const std::function<void(std::size_t, const Value&)>& take,
            const std::function<void(std::size_t)>& lose, std::string& error) {
  // A std::function rather than a plain lambda, because ask calls itself by name.
  std::function<void(std::size_t, std::size_t)> ask = [&](std::size_t begin, std::size_t end) {
    // Tested on each entry, so when the first half of a split run fails, the second half is given
    // to lose without being sent.
    if (!error.empty()) {
      for (std::size_t i = begin; i < end; ++i) lose(i);
      return;
    }
    Aria2Reply reply = Multicall(endpoint, calls, begin, end, timeoutMs);
    // 1000 calls become 500 and 500, then 250 and so on. A single call is not split further: its
    // oversized reply falls through to Entries, which sets error and thereby ends the remaining
    // runs too.
    if (reply.tooLarge && end - begin > 1) {
      std::size_t middle = begin + (end - begin) / 2;
      ask(begin, middle);
      ask(middle, end);
      return;
    }
    Collection* list = Entries(reply, end - begin, error);
    if (!list) {
      for (std::size_t i = begin; i < end; ++i) lose(i);
      return;
    }
    // The list starts at 1 for each run, while i counts through all calls: in the run [500,1000),
    // call 500 is entry 1.
    for (std::size_t i = begin; i < end; ++i) take(i, list->Item(static_cast<int32_t>(i - begin + 1)));
  };
  for (auto [begin, end] : Runs(calls, maxBytes, maxCalls)) ask(begin, end);
}

Aria2Status::State StateOf(std::string_view status) {
  using S = Aria2Status::State;
  // An unlisted or missing status becomes Unknown, which DownloadEnded counts as ended unless the
  // exchange was lost.
  if (status == "active") return S::Active;
  if (status == "waiting") return S::Waiting;
  if (status == "paused") return S::Paused;
  if (status == "complete") return S::Complete;
  if (status == "error") return S::Error;
  if (status == "removed") return S::Removed;
  return S::Unknown;
}

std::u16string Speed(std::int64_t bytesPerSecond) {
  char text[32];
  // Units are steps of 1024, so 1572864 reads "1.5 MB/s". The largest int64 value gives about 20
  // characters, which fits the buffer.
  if (bytesPerSecond >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  else if (bytesPerSecond >= 1024)
    std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  else
    std::snprintf(text, sizeof text, "%lld B/s", static_cast<long long>(bytesPerSecond));
  return ToUtf16(text);
}

}  // namespace

std::u16string Aria2Sha1Checksum(std::u16string_view sha1) {
  // Counts UTF-16 units, which equals the digits because the loop rejects any character that is
  // not a hex digit.
  if (sha1.size() != 40) return {};
  std::u16string hex;
  for (char16_t c : sha1) {
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return {};
    hex += c;
  }
  return u"sha-1=" + hex;
}

std::vector<Aria2Added> Aria2AddAll(const Aria2Endpoint& endpoint, const std::vector<Aria2Task>& tasks,
                                    std::string& error, long timeoutMs, const Aria2Chunks& chunks) {
  // The agent's refusal without its "refused: ", which the entry's fate already says.
  static_assert(kHandOffRefused.starts_with("refused: "));
  // 9 is the length of "refused: "; the assertion above breaks the build if the shared message
  // stops starting that way.
  constexpr std::string_view kRefusedUrl = kHandOffRefused.substr(9);
  using Fate = Aria2Added::Fate;
  error.clear();
  // Entries start as NotSent, so tasks that are skipped after a failure only need a message.
  std::vector<Aria2Added> out(tasks.size());
  // A URL that may not be handed off is never sent, whoever the caller.
  std::vector<std::size_t> sent;
  // calls[k] belongs to tasks[sent[k]], so both vectors must grow together. If task 1 of three is
  // refused, sent is {0, 2} and calls[1] is the call of task 2.
  std::vector<std::string> calls;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!HandOffAllowed(tasks[i])) {
      out[i].What = Fate::Refused;
      out[i].Message = kRefusedUrl;
      continue;
    }
    std::string call = CallText(endpoint, "aria2.addUri", Aria2AddUriParams(tasks[i]));
    // >= because Runs adds one byte for the comma: a call of RequestBytes - 1 characters fills a
    // run exactly, and one more would pass the limit.
    if (call.size() >= chunks.RequestBytes) {
      out[i].What = Fate::Refused;
      out[i].Message = "too long for one request to aria2";
      continue;
    }
    sent.push_back(i);
    calls.push_back(std::move(call));
  }
  for (auto [begin, end] : Runs(calls, chunks.RequestBytes, chunks.AddCalls)) {
    if (!error.empty()) {
      for (std::size_t k = begin; k < end; ++k) out[sent[k]].Message = "an earlier exchange failed";
      continue;
    }
    // An oversized reply is not asked again in halves as in AskAll, because aria2 may already have
    // added these downloads.
    Aria2Reply reply = Multicall(endpoint, calls, begin, end, timeoutMs);
    Collection* list = Entries(reply, end - begin, error);
    if (!list) {
      for (std::size_t k = begin; k < end; ++k) {
        // A reply of the wrong shape also ends as Unknown, since the request did go out and may
        // have been acted on.
        out[sent[k]].What = reply.sent ? Fate::Unknown : Fate::NotSent;
        out[sent[k]].Message = error;
      }
      continue;
    }
    for (std::size_t k = begin; k < end; ++k) {
      Aria2Added& entry = out[sent[k]];
      // Set ahead so that both early exits below leave the entry Refused with its message; only a
      // non-empty GID turns it into Added.
      entry.What = Fate::Refused;
      const Value* result = EntryResult(list->Item(static_cast<int32_t>(k - begin + 1)), entry.Message);
      if (!result) continue;
      if (!result->IsText() || result->AsText().empty()) {
        entry.Message = "aria2 gave no GID";
        continue;
      }
      entry.What = Fate::Added;
      entry.Gid = Bounded(result->AsText());
    }
  }
  return out;
}

std::vector<Aria2Status> Aria2StatusAll(const Aria2Endpoint& endpoint, const std::vector<std::string>& gids,
                                        std::string& error, long timeoutMs,
                                        const std::vector<bool>& checkSha1, const Aria2Chunks& chunks) {
  using S = Aria2Status::State;
  error.clear();
  static const std::string keys =
      R"(["gid","status","totalLength","completedLength","downloadSpeed","errorCode","errorMessage","files"])";
  std::vector<Aria2Status> out(gids.size());
  std::vector<std::string> calls;
  calls.reserve(gids.size());
  for (std::size_t i = 0; i < gids.size(); ++i) {
    // Filled in before asking, so an entry still names its download when its exchange is lost.
    out[i].Gid = gids[i];
    calls.push_back(CallText(endpoint, "aria2.tellStatus", JsonString(gids[i]) + "," + keys));
  }
  // AskAll sets error before it calls this, so the captured reference already holds the reason.
  auto lose = [&](std::size_t i) {
    out[i].Status = S::Unknown;
    out[i].Lost = true;
    out[i].ErrorMessage = error;
  };
  AskAll(
      endpoint, calls, chunks.StatusCalls, chunks.RequestBytes, timeoutMs,
      [&](std::size_t i, const Value& entry) {
        Aria2Status& s = out[i];
        // A fault's text lands directly in ErrorMessage while Status stays Unknown and Lost stays
        // false: aria2 did answer, so DownloadEnded lets the caller stop asking.
        const Value* result = EntryResult(entry, s.ErrorMessage);
        Dictionary* d = result ? result->AsDictionary() : nullptr;
        if (!d) return;
        s.Status = StateOf(TextOf(*d, u"status"));
        s.TotalLength = NumberOf(*d, u"totalLength");
        s.CompletedLength = NumberOf(*d, u"completedLength");
        s.DownloadSpeed = NumberOf(*d, u"downloadSpeed");
        s.ErrorCode = TextOf(*d, u"errorCode");
        s.ErrorMessage = TextOf(*d, u"errorMessage");
        if (const Collection* files = d->Item(u"files").AsCollection(); files && files->Count() > 0)
          if (const Dictionary* file = files->Item(1).AsDictionary()) s.Path = TextOf(*file, u"path");
      },
      lose, error);

  // aria2 calls a download complete after a dry run too, where nothing was checked: the
  // download's own options say whether its checksum was.
  std::vector<std::size_t> complete;
  // The second pass reuses the vector, and its calls are numbered anew: call k now belongs to
  // out[complete[k]].
  calls.clear();
  // checkSha1 may be shorter than gids, or empty as by default; a missing entry counts as false.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i < checkSha1.size() && checkSha1[i] && out[i].Status == S::Complete) {
      complete.push_back(i);
      calls.push_back(CallText(endpoint, "aria2.getOption", JsonString(gids[i])));
    }
  // error carries over from the first pass. If that pass failed part way, AskAll sends nothing
  // here and the downloads listed in complete are marked Lost, so they are asked about again.
  AskAll(
      endpoint, calls, chunks.OptionCalls, chunks.RequestBytes, timeoutMs,
      [&](std::size_t k, const Value& entry) {
        std::string fault;
        const Value* result = EntryResult(entry, fault);
        Dictionary* d = result ? result->AsDictionary() : nullptr;
        // Both options must be there and fit; a fault or a missing "dry-run" leaves the download
        // unverified.
        out[complete[k]].Sha1Verified =
            d && TextOf(*d, u"checksum").starts_with("sha-1=") && TextOf(*d, u"dry-run") == "false";
      },
      [&](std::size_t k) { lose(complete[k]); }, error);
  return out;
}

std::int64_t Aria2CompletePrefix(std::u16string_view bitfield, std::int64_t pieceLength,
                                 std::int64_t numPieces, std::int64_t totalLength) {
  // NumberOf gives 0 for a missing field, so this also covers an incomplete answer and keeps the
  // division at the end away from zero.
  if (pieceLength <= 0 || numPieces <= 0 || totalLength <= 0) return 0;
  std::int64_t pieces = 0;
  for (char16_t c : bitfield) {
    int bits;
    if (c >= u'0' && c <= u'9')
      bits = c - u'0';
    else if (c >= u'a' && c <= u'f')
      bits = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      bits = c - u'A' + 10;
    else
      break;
    // Counts the set bits from the high end, up to the first gap. For "fe8", f gives 4 and e
    // (1110) gives 3, so the loop ends with 7 pieces and the 8 is not looked at.
    int ones = 0;
    while (ones < 4 && (bits & (8 >> ones))) ++ones;
    pieces += ones;
    if (ones < 4 || pieces >= numPieces) break;
  }
  // A digit stands for four pieces, so the count can pass the end: with 5 pieces, "ff" counts 8
  // and is cut to 5. For 10 bytes in pieces of 4, two pieces give 8, while three exceed 10 / 4 = 2
  // and give 10. Comparing by division first also keeps the product within totalLength, so it
  // cannot overflow.
  pieces = std::min(pieces, numPieces);
  // The last piece may be short: the file ends inside it.
  return pieces > totalLength / pieceLength ? totalLength : pieces * pieceLength;
}

std::vector<Aria2FinalBytes> Aria2FinalBytesAll(const Aria2Endpoint& endpoint,
                                                const std::vector<std::string>& gids, std::string& error,
                                                long timeoutMs, const Aria2Chunks& chunks) {
  // A path longer than this is no path of the system's.
  constexpr std::size_t kMaxPath = 4096;
  error.clear();
  static const std::string keys = R"(["totalLength","bitfield","pieceLength","numPieces","files"])";
  // Final starts at -1 and stays so for a GID that aria2 faults or whose exchange fails, which is
  // why the lose callback below does nothing.
  std::vector<Aria2FinalBytes> out(gids.size());
  std::vector<std::string> calls;
  calls.reserve(gids.size());
  for (const std::string& gid : gids)
    calls.push_back(CallText(endpoint, "aria2.tellStatus", JsonString(gid) + "," + keys));
  AskAll(
      endpoint, calls, chunks.StatusCalls, chunks.RequestBytes, timeoutMs,
      [&](std::size_t i, const Value& entry) {
        std::string fault;
        const Value* result = EntryResult(entry, fault);
        Dictionary* d = result ? result->AsDictionary() : nullptr;
        if (!d) return;
        const Value& bitfield = d->Item(u"bitfield");
        // A missing bitfield is read as empty and gives 0, which says that nothing is final yet,
        // unlike -1 for not known.
        out[i].Final = Aria2CompletePrefix(bitfield.IsText() ? bitfield.AsText() : std::u16string(),
                                           NumberOf(*d, u"pieceLength"), NumberOf(*d, u"numPieces"),
                                           NumberOf(*d, u"totalLength"));
        // The path is read directly and not through TextOf, which would cut it at kMaxMessage and
        // replace control characters, and so name another file.
        if (const Collection* files = d->Item(u"files").AsCollection(); files && files->Count() > 0)
          if (const Dictionary* file = files->Item(1).AsDictionary())
            if (const Value& path = file->Item(u"path"); path.IsText() && path.AsText().size() <= kMaxPath)
              out[i].Path = ToUtf8(path.AsText());
      },
      [](std::size_t) {}, error);
  return out;
}

std::u16string DescribeDownload(const Aria2Status& status, bool checksumGiven) {
  using S = Aria2Status::State;
  // Comes first because a lost entry also has the status Unknown and would otherwise be described
  // as a GID aria2 does not know.
  if (status.Lost) return std::u16string(kAria2StateUnknown);
  switch (status.Status) {
    case S::Waiting: return u"waiting";
    case S::Paused: return u"paused";
    case S::Removed: return u"removed";
    case S::Complete:
      if (!checksumGiven) return u"complete";
      return status.Sha1Verified ? u"complete, SHA1 verified" : u"complete, SHA1 not checked by aria2";
    case S::Active: {
      std::u16string text = u"active";
      // Without a known size there is no percentage, which also avoids dividing by zero; the text
      // is then just "active 0 B/s".
      if (status.TotalLength > 0) {
        // The cap keeps the share at 100% or less. Where done * 100 would overflow, the total is
        // divided by 100 instead; it is at least as large as done there, so the divisor is not
        // zero.
        const std::int64_t done = std::min(status.CompletedLength, status.TotalLength);
        // In whole numbers: a share in floating point reads 29 of 100 as 28.
        const std::int64_t percent =
            done <= INT64_MAX / 100 ? done * 100 / status.TotalLength : done / (status.TotalLength / 100);
        text += u' ';
        text += ToUtf16(std::to_string(percent));
        text += u'%';
      }
      text += u' ';
      text += Speed(status.DownloadSpeed);
      return text;
    }
    case S::Error: {
      std::u16string text = u"error: ";
      // aria2 leaves the message empty for some failures; its code then says what happened.
      if (!status.ErrorMessage.empty())
        text += ToUtf16(status.ErrorMessage);
      else if (status.ErrorCode == "32")
        text += u"checksum validation failed (aria2 error 32)";
      else
        text += u"aria2 error " + ToUtf16(status.ErrorCode);
      return text;
    }
    // Leaves the switch for the last return, which adds aria2's reason when there is one.
    case S::Unknown: break;
  }
  return status.ErrorMessage.empty() ? u"unknown" : u"unknown: " + ToUtf16(status.ErrorMessage);
}

bool DownloadEnded(const Aria2Status& status) {
  using S = Aria2Status::State;
  // Lost has to be ruled out before the states: its Status is Unknown, which counts as ended
  // below, and a single failed exchange would stop the asking for good.
  if (status.Lost) return false;
  return status.Status == S::Complete || status.Status == S::Error || status.Status == S::Removed ||
         status.Status == S::Unknown;
}

}  // namespace vessa
