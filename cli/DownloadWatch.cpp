// The watch of downloads handed to aria2, and their progress and result lines.
#include "cli/DownloadWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "json/JSON.h"
#include "platform/files/FileSha1.h"
#include "platform/os/Console.h"
#include "platform/os/Process.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"

namespace vessa::cli {

namespace {

// Follows downloads already handed to aria2 until each has ended, and prints what became of them.
// In each round WatchDownloads stores aria2's answers in Last, tells the hasher which bytes are
// final, and then writes new result lines above the redrawn progress lines. Reported marks a
// download whose result line is made; later rounds pass over it. Verified and Failure judge by
// Last and the hash fields, so those must be filled before ResultLine is called. The entries of
// watched are indexes into downloads, and the hasher knows its files by the same indexes.
void Line(std::FILE* out, std::string text) {
  text += '\n';
  WriteAll(out, text);
}

std::string JsonString(std::string_view utf8) {
  return '"' + ToUtf8(EscapeJsonText(ToUtf16(utf8))) + '"';
}

// Hours appear only from 3600 seconds on: 65 gives "1:05", 3725 gives "1:02:05".
std::string Duration(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

// "name  42 %  1.5 MB/s  0:42 left", the name cut to fit a line of width columns.
std::string ProgressLine(const Download& d, std::size_t width) {
  const Aria2Status& s = d.Last;
  char figures[96];
  // A total of 0 shows as 0 % instead of dividing by it.
  const std::int64_t percent =
      s.TotalLength > 0 ? std::min<std::int64_t>(100, s.CompletedLength * 100 / s.TotalLength) : 0;
  const double mb = s.DownloadSpeed / (1024.0 * 1024.0);
  // A time is given only with a positive speed and bytes left, which also keeps the division
  // valid.
  std::string eta = s.DownloadSpeed > 0 && s.TotalLength > s.CompletedLength
                        ? Duration((s.TotalLength - s.CompletedLength) / s.DownloadSpeed) + " left"
                        : std::string(s.Status == Aria2Status::State::Waiting ? "waiting" : "");
  std::snprintf(figures, sizeof figures, "  %3lld %%  %6.1f MB/s  %s", static_cast<long long>(percent), mb,
                eta.c_str());
  std::u16string name = d.Name;
  // With 80 columns and figures of 36, the name gets 43, leaving one column free. A line that
  // wrapped would take two rows, while the redraw counts it as one. The comparison comes before
  // the subtraction because the sizes are unsigned; a narrow terminal still leaves 8 for the name.
  const std::size_t room = width > std::char_traits<char>::length(figures) + 8
                               ? width - std::char_traits<char>::length(figures) - 1
                               : 8;
  if (name.size() > room) name = name.substr(0, room - 1) + u"…";
  return VisibleText(name) + figures;
}

// aria2's path of the download's file, or empty.
std::string PathOf(const Aria2Endpoint& endpoint, const std::string& gid) {
  // Any step that does not find the expected shape leads to an empty path, and the text result
  // line then falls back on the download's name.
  Aria2Reply reply = Aria2Call(endpoint, "aria2.tellStatus", JsonString(gid) + R"(,["files"])", 3000);
  Dictionary* d = reply.ok ? reply.result.AsDictionary() : nullptr;
  Collection* files = d ? d->Item(u"files").AsCollection() : nullptr;
  Dictionary* first = files && files->Count() > 0 ? files->Item(1).AsDictionary() : nullptr;
  return first && first->Item(u"path").IsText() ? ToUtf8(first->Item(u"path").AsText()) : std::string();
}

// The shortest wait of the watch: the end of a download is seen at most this late once
// it is near.
constexpr long kSoonMs = 10;

// Milliseconds to the next poll: usually, or sooner when a download should end before.
long NextPoll(const std::vector<Download>& downloads, const std::vector<std::size_t>& watched, long usually) {
  long next = usually;
  for (std::size_t i : watched) {
    const Aria2Status& s = downloads[i].Last;
    if (downloads[i].Reported || s.Status != Aria2Status::State::Active || s.DownloadSpeed <= 0 ||
        s.TotalLength <= s.CompletedLength)
      continue;
    const std::int64_t left = s.TotalLength - s.CompletedLength;
    // Whole seconds and the remainder are scaled apart, so the bytes left are never multiplied by
    // 1000 as a whole. 2500 bytes at 1000 a second give 2000 + 500 = 2500 ms.
    const std::int64_t ms = left / s.DownloadSpeed * 1000 + left % s.DownloadSpeed * 1000 / s.DownloadSpeed;
    // Capped at usually before the cast, so the value fits a long. With usually 250, 100 ms left
    // means a poll in 100 ms, 3 ms left one in kSoonMs.
    next =
        std::min<long>(next, std::max<long>(kSoonMs, static_cast<long>(std::min<std::int64_t>(ms, usually))));
  }
  return next;
}

// Tells the hasher how far each HashHere file is final: the complete pieces from its
// start, all of it once aria2 calls it complete.
void OfferFinalBytes(const Aria2Endpoint& endpoint, const std::vector<Download>& downloads,
                     const std::vector<std::size_t>& watched, GrowingFileSha1s& hashes) {
  using S = Aria2Status::State;
  // Runs parallel to gids: answer k belongs to download asked[k].
  std::vector<std::size_t> asked;
  std::vector<std::string> gids;
  for (std::size_t i : watched) {
    const Download& d = downloads[i];
    if (!d.HashHere || d.Reported || d.Last.Lost) continue;
    if (d.Last.Status == S::Active || d.Last.Status == S::Paused || d.Last.Status == S::Complete) {
      asked.push_back(i);
      gids.push_back(d.Gid);
    }
  }
  if (gids.empty()) return;
  std::string error;
  std::vector<Aria2FinalBytes> final = Aria2FinalBytesAll(endpoint, gids, error);
  for (std::size_t k = 0; k < final.size(); ++k) {
    const Download& d = downloads[asked[k]];
    const bool complete = d.Last.Status == S::Complete;
    // A complete download is offered even without a path, since the watch holds its result back
    // until the hasher is done with it.
    if (final[k].Final < 0 || (final[k].Path.empty() && !complete)) continue;
    hashes.Offer(asked[k], final[k].Path,
                 static_cast<std::uint64_t>(complete ? d.Last.TotalLength : final[k].Final), complete);
  }
}

}  // namespace

bool Verified(const Download& d) {
  if (d.Last.Status != Aria2Status::State::Complete) return false;
  if (d.HashHere)
    return d.HashError.empty() && !d.Hashed.empty() &&
           "sha-1=" + d.Hashed == ToUtf8(Aria2Sha1Checksum(ToUtf16(d.Sha1)));
  return d.Checked && d.Last.Sha1Verified;
}

// Why a download that is not verified failed; empty for one that is done, not verified.
std::string Failure(const Download& d) {
  if (d.Last.Status != Aria2Status::State::Complete) return ToUtf8(DescribeDownload(d.Last, d.Checked));
  // A complete download that the watch does not hash itself has no failure text, so its line says
  // "not verified"; WatchDownloads still returns false for it unless aria2 verified it.
  if (!d.HashHere || Verified(d)) return {};
  return d.HashError.empty() ? "SHA1 mismatch" : "SHA1 not checked: " + d.HashError;
}

// The result line of an ended download: text, or one JSON object.
std::string ResultLine(const Download& d, const std::string& path, bool json) {
  const std::string failure = Failure(d);
  if (json) {
    const char* state = Verified(d) ? "verified" : failure.empty() ? "complete" : "failed";
    std::string line = "{\"path\":" + JsonString(path) + ",\"size\":" + std::to_string(d.Last.TotalLength) +
                       ",\"sha1\":" + JsonString(d.Sha1) + ",\"state\":\"" + state + "\"";
    if (!failure.empty()) line += ",\"message\":" + JsonString(failure);
    return line + "}";
  }
  const std::string shown = VisibleText(path.empty() ? ToUtf8(d.Name) : path);
  if (Verified(d)) return shown + ": done, SHA1 verified";
  if (failure.empty()) return shown + ": done, not verified";
  return shown + ": download failed: " + VisibleText(failure);
}

bool WatchDownloads(Aria2Engine& engine, std::vector<Download>& downloads,
                    const std::vector<std::size_t>& watched, bool json, const std::string& prefix) {
  // With nothing watched the loop does not run and the result stays true.
  bool allOk = true;
  // gids and checks run parallel to watched, so answer k below belongs to downloads[watched[k]].
  std::vector<std::string> gids;
  std::vector<bool> checks;
  for (std::size_t i : watched) {
    gids.push_back(downloads[i].Gid);
    checks.push_back(downloads[i].Checked);
  }
  std::string error;
  std::optional<Aria2Endpoint> endpoint;
  const bool terminal = IsTerminal(stdout) && !json;
  std::size_t drawn = 0;  // progress lines on the screen below the results
  // Starts at the present, so an aria2 that never answers also gets the full 30 seconds.
  auto lastAnswer = std::chrono::steady_clock::now();
  bool lost = false;
  std::optional<GrowingFileSha1s> hashes;
  for (std::size_t i : watched)
    if (downloads[i].HashHere && !hashes) hashes.emplace();
  for (std::size_t open = watched.size(); open > 0 && !Interrupted();) {
    if ((endpoint = engine.Endpoint(error))) {
      std::vector<Aria2Status> all = Aria2StatusAll(*endpoint, gids, error, 3000, checks);
      if (error.empty()) lastAnswer = std::chrono::steady_clock::now();
      // A lost status does not replace the last known one, so the progress line keeps its figures.
      for (std::size_t k = 0; k < all.size(); ++k)
        if (!all[k].Lost) downloads[watched[k]].Last = all[k];
      if (hashes) OfferFinalBytes(*endpoint, downloads, watched, *hashes);
    }
    if (std::chrono::steady_clock::now() - lastAnswer > std::chrono::seconds(30)) {
      lost = true;
      break;
    }
    std::string screen;
    // Moves the cursor up to the first old progress line and erases from there down, so results
    // take its place and progress follows below. Skipped for 0, which terminals take as 1.
    if (terminal && drawn > 0) screen += "\x1b[" + std::to_string(drawn) + "F\x1b[J";
    drawn = 0;
    bool hashing = false;  // a complete file's last bytes are being hashed
    for (std::size_t i : watched) {
      Download& d = downloads[i];
      // An Unknown status is not taken for an end, whatever DownloadEnded says of it.
      if (d.Reported || !DownloadEnded(d.Last) || d.Last.Status == Aria2Status::State::Unknown) continue;
      if (d.HashHere && d.Last.Status == Aria2Status::State::Complete) {
        GrowingFileSha1s::State h = hashes->Of(i);
        // The download stays unreported and counted in open, so the loop comes back for the hash,
        // after the short pause that hashing asks for.
        if (!h.Done) {
          hashing = true;
          continue;
        }
        d.Hashed = h.Sha1;
        d.HashError = h.Error;
      }
      d.Reported = true;
      --open;
      // Anything short of verified makes the result false, even a file that is complete.
      allOk = allOk && Verified(d);
      // The path is asked of aria2 once per download, as its result line is made.
      screen += ResultLine(d, endpoint ? PathOf(*endpoint, d.Gid) : std::string(), json) + "\n";
    }
    if (terminal)
      for (std::size_t i : watched)
        if (!downloads[i].Reported) {
          screen += ProgressLine(downloads[i], TerminalColumns(stdout)) + "\n";
          ++drawn;
        }
    WriteAll(stdout, screen);
    std::fflush(stdout);
    if (open > 0) Pause(hashing ? kSoonMs : NextPoll(downloads, watched, terminal ? 250 : 200));
  }
  // Clears the progress lines left by an interrupt or a silent aria2, so the "unfinished" lines do
  // not land below stale figures.
  if (terminal && drawn > 0) WriteAll(stdout, "\x1b[" + std::to_string(drawn) + "F\x1b[J");

  bool unfinished = false;
  for (std::size_t i : watched) unfinished = unfinished || !downloads[i].Reported;
  // Reached with downloads still open after Ctrl+C or the 30 seconds of silence. In the second
  // case no pause is sent, as aria2 is not answering.
  if (unfinished) {
    allOk = false;
    if (lost) {
      Line(stderr, prefix + "aria2 stopped answering: " + VisibleText(error));
    } else if (!engine.Managed() && (endpoint = engine.Endpoint(error))) {
      // Someone else's aria2: ours pause there, to go on when the command runs again.
      for (std::size_t i : watched)
        if (!downloads[i].Reported)
          Aria2Call(*endpoint, "aria2.forcePause", JsonString(downloads[i].Gid), 2000);
    }
    for (std::size_t i : watched)
      if (!downloads[i].Reported)
        Line(stdout, json ? "{\"path\":\"\",\"size\":" + std::to_string(downloads[i].Last.TotalLength) +
                                ",\"sha1\":" + JsonString(downloads[i].Sha1) + ",\"state\":\"unfinished\"}"
                          : VisibleText(downloads[i].Name) + ": unfinished");
    if (Interrupted()) Line(stderr, prefix + "interrupted; run the command again to resume");
  }
  return allOk;
}

}  // namespace vessa::cli
