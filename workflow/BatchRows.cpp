// Batch rows: row states and the texts of the rows.
#include "workflow/BatchRows.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "adapters/aria2/Aria2Downloads.h"
#include "json/JSON.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "platform/files/UserFolders.h"
#include "text/Utf.h"
#include "workflow/Settings.h"

namespace vessa {

namespace {

// Keeps the batch list: inputs become rows that go from waiting through querying to a result or a
// failure, and rows are given out as column text, tab-separated text, JSON lines or download
// tasks. SetResolved takes a finished query and fixes the row's state and failure text; Reset puts
// a row back to waiting. Row indexes shift when rows are removed, but Ids only grow along the
// list, and Find depends on that order. StoreLines and Restore write and read the same line format
// and share its name tables, while SaveBatchRows and LoadBatchRows add the file around them.
std::string JsonText(std::u16string_view text) {
  std::string out(1, '"');
  out += ToUtf8(EscapeJsonText(text));
  out += '"';
  return out;
}

// Each tab, CR or LF becomes one space, so a value can't break a line or add a cell in the texts
// built from it; "a\r\nb" gets two spaces.
std::u16string OneLine(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  return text;
}

}  // namespace

// Queried is tested first because without a query the reply's outcome means nothing. The other
// names must equal those in kOutcomeNames, or Restore can't read back what StoreLines wrote.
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

// Gives no cause when no query was made. NoReplyCause is asked only when there was no reply
// object; every other outcome, a result included, goes to CutOffCause.
std::optional<mGetJson::FailureCause> NoReplyCauseOf(const Resolved& r) {
  if (!r.Queried) return std::nullopt;
  if (r.Reply.Outcome == ReplyOutcome::NoReplyObject)
    return mGetJson::NoReplyCause(r.Failure, r.Http, r.ApiHost);
  return mGetJson::CutOffCause(r.Http, r.ApiHost);
}

// The keys and outcome names are fixed plain text and go in unescaped; the values pass through
// JsonText. The object has no line end, which JsonLines adds, and all keys are present even for a
// failure, with "failure" empty when no cause is known.
std::string ResolvedJsonLine(const Resolved& r) {
  const ExtractionResult& x = r.Reply.Result;
  const std::optional<mGetJson::FailureCause> cause = NoReplyCauseOf(r);
  return "{\"input\":" + JsonText(r.Input) + ",\"pickCode\":" + JsonText(r.PickCode) + ",\"outcome\":\"" +
         OutcomeName(r) + "\",\"fileName\":" + JsonText(x[ExtractionResult::FileName]) +
         ",\"sha1\":" + JsonText(x[ExtractionResult::Sha1]) +
         ",\"telecomUrl\":" + JsonText(x[ExtractionResult::TelecomUrl]) +
         ",\"netcomUrl\":" + JsonText(x[ExtractionResult::NetcomUrl]) +
         ",\"backupUrl\":" + JsonText(x[ExtractionResult::BackupUrl]) +
         ",\"message\":" + JsonText(r.Reply.Message) +
         ",\"failure\":" + JsonText(ToUtf16(cause ? mGetJson::English(*cause) : "")) + "}";
}

constexpr std::u16string_view kNoPickCode = u"没有提取码";
constexpr std::u16string_view kNoReplyObject = u"没有回复对象";

// The order sets which explanation wins: no pick code, then the message for the reply itself, then
// the cause found from the transfer, and the general text only when none of these applies.
TextTemplate FailureWords(const Resolved& r) {
  if (!r.Queried) return {kNoPickCode, {}};
  if (auto box = MessageFor(r.Reply)) return std::move(box->Text);
  if (auto cause = NoReplyCauseOf(r)) return {cause->Chinese, std::move(cause->Args)};
  return {kNoReplyObject, {}};
}

std::u16string FailureText(const Resolved& r) {
  return FailureWords(r).Filled();
}

std::vector<std::u16string_view> FailureTemplates() {
  return {kNoPickCode, kNoReplyObject};
}

// A mirror other than kAllMirrors must be 0 to 2, as it is added to TelecomUrl. Such a task gets
// an empty url when that mirror has none.
Aria2Task HandOffTask(const ExtractionResult& result, int mirror) {
  Aria2Task task;
  if (mirror == kAllMirrors) {
    for (int m = 0; m < 3; ++m) {
      std::u16string url = TrimSpaces(result[ExtractionResult::TelecomUrl + m]);
      // Compares trimmed URLs with those already taken, so each goes in once: with "", "A" and "A"
      // the task's url is "A" and more stays empty.
      if (url.empty() || url == task.url ||
          std::find(task.more.begin(), task.more.end(), url) != task.more.end())
        continue;
      if (task.url.empty())
        task.url = std::move(url);
      else
        task.more.push_back(std::move(url));
    }
  } else {
    task.url = TrimSpaces(result[ExtractionResult::TelecomUrl + mirror]);
  }
  task.out = result[ExtractionResult::FileName];
  task.checksum = Aria2Sha1Checksum(result[ExtractionResult::Sha1]);
  return task;
}

// Returns the index of the first new row, which equals the row count when inputs is empty. Equal
// or empty inputs each get a row of their own.
std::size_t BatchRows::Add(const std::vector<std::u16string>& inputs) {
  std::size_t first = m_rows.size();
  m_rows.reserve(m_rows.size() + inputs.size());
  for (const std::u16string& input : inputs) {
    BatchRow row;
    row.Id = m_nextId++;
    row.Input = input;
    m_rows.push_back(std::move(row));
  }
  return first;
}

// Only a waiting row changes, so a late call can't hide a result or failure already set.
void BatchRows::SetQuerying(std::size_t row) {
  if (m_rows[row].Status == BatchRow::State::Waiting) m_rows[row].Status = BatchRow::State::Querying;
}

void BatchRows::SetResolved(std::size_t row, Resolved resolved) {
  BatchRow& r = m_rows[row];
  r.Status = resolved.HasResult() ? BatchRow::State::Result : BatchRow::State::Failure;
  // Must come before the move below, which empties resolved. The text is kept in the row because
  // the stored lines hold it but not the transfer details it may be built from.
  r.Failure = r.Status == BatchRow::State::Failure ? FailureText(resolved) : std::u16string();
  r.Outcome = std::move(resolved);
}

std::vector<std::size_t> BatchRows::ResetFailed() {
  std::vector<std::size_t> reset;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    BatchRow& r = m_rows[i];
    if (r.Status != BatchRow::State::Failure) continue;
    reset.push_back(i);
  }
  Reset(reset);
  return reset;
}

// Everything but Id and Input goes back to its default, the download's GID and status included.
// Keeping the Id keeps the order Find needs, and an index given twice does no harm.
void BatchRows::Reset(const std::vector<std::size_t>& rows) {
  for (std::size_t i : rows) {
    BatchRow fresh;
    fresh.Id = m_rows[i].Id;
    fresh.Input = std::move(m_rows[i].Input);
    m_rows[i] = std::move(fresh);
  }
}

// Closes the gaps in one pass, keeping the order. With five rows and {3, 1, 3}, the list becomes
// {1, 3}, rows 0, 2 and 4 move to 0, 1 and 2, and the size drops to 3. Indexes past the end match
// nothing.
void BatchRows::Remove(std::vector<std::size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::size_t out = 0, next = 0;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (next < rows.size() && rows[next] == i) {
      ++next;
      continue;
    }
    // The test avoids moving a row onto itself, which could leave its strings empty.
    if (out != i) m_rows[out] = std::move(m_rows[i]);
    ++out;
  }
  m_rows.resize(out);
}

// The binary search needs ascending Ids: Add and Restore append with the next Id, Remove keeps the
// order and Reset keeps the Id.
std::optional<std::size_t> BatchRows::Find(std::uint64_t id) const {
  auto it = std::lower_bound(m_rows.begin(), m_rows.end(), id,
                             [](const BatchRow& r, std::uint64_t key) { return r.Id < key; });
  if (it == m_rows.end() || it->Id != id) return std::nullopt;
  return static_cast<std::size_t>(it - m_rows.begin());
}

std::vector<std::size_t> BatchRows::Finished() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].FetchKnown && m_rows[i].Fetch.Status == Aria2Status::State::Complete) out.push_back(i);
  return out;
}

// In doubt the answer is yes, so that a task aria2 may hold isn't taken for one never sent. Only a
// known status of error, removed or unknown, not marked Lost, makes a row with a GID count as not
// handed off.
bool BatchRow::HandedOff() const {
  using S = Aria2Status::State;
  // Tested before the GID, which may still be empty while the hand-off is under way or when its
  // answer never came.
  if (Sending || AnswerLost) return true;
  if (Gid.empty()) return false;
  if (!FetchKnown || Fetch.Lost) return true;
  return Fetch.Status != S::Error && Fetch.Status != S::Removed && Fetch.Status != S::Unknown;
}

std::u16string BatchRows::Text(std::size_t row, int column) const {
  const BatchRow& r = m_rows[row];
  switch (column) {
    case Input: return r.Input;
    case State:
      switch (r.Status) {
        case BatchRow::State::Waiting: return u"waiting";
        case BatchRow::State::Querying: return u"querying";
        case BatchRow::State::Result: return u"result";
        case BatchRow::State::Failure: return r.Failure;
      }
      return {};
    case FileName:
    case Sha1:
    case TelecomUrl:
    case NetcomUrl:
    case BackupUrl:
      // The subtraction needs the five columns to follow one another in the order of the result's
      // fields. Outcome can be dereferenced because the Result state is set only together with it.
      return r.Status == BatchRow::State::Result ? r.Outcome->Reply.Result[column - FileName]
                                                 : std::u16string();
    case Download: return r.Download;
    default: return {};
  }
}

std::size_t BatchRows::CountIn(BatchRow::State state) const {
  std::size_t n = 0;
  for (const BatchRow& r : m_rows) n += r.Status == state;
  return n;
}

// Empty values are left out, so the lines may be fewer than the rows and don't match them by
// position.
std::u16string BatchRows::ColumnLines(const std::vector<std::size_t>& rows, int column) const {
  std::u16string out;
  for (std::size_t row : rows) {
    std::u16string value = OneLine(Text(row, column));
    if (value.empty()) continue;
    out += value;
    out += u'\n';
  }
  return out;
}

// Unlike ColumnLines this keeps empty values, so each row has ColumnCount cells and the columns
// line up.
std::u16string BatchRows::TabSeparated(const std::vector<std::size_t>& rows) const {
  std::u16string out;
  for (std::size_t row : rows) {
    for (int column = 0; column < ColumnCount; ++column) {
      if (column) out += u'\t';
      out += OneLine(Text(row, column));
    }
    out += u'\n';
  }
  return out;
}

std::u16string BatchRows::UrlLines(const std::vector<std::size_t>& rows, int mirror) const {
  return ColumnLines(rows, TelecomUrl + mirror);
}

std::string BatchRows::JsonLines(const std::vector<std::size_t>& rows) const {
  std::string out;
  for (std::size_t row : rows) {
    // A row not yet resolved has no outcome to write and gets no line.
    if (!m_rows[row].Outcome) continue;
    out += ResolvedJsonLine(*m_rows[row].Outcome);
    out += '\n';
  }
  return out;
}

}  // namespace vessa

namespace vessa {

namespace {

// Used in both directions; changing a name makes lines stored under the old one lose their
// download status on loading.
constexpr std::pair<Aria2Status::State, std::string_view> kFetchNames[] = {
    {Aria2Status::State::Waiting, "waiting"}, {Aria2Status::State::Active, "active"},
    {Aria2Status::State::Paused, "paused"},   {Aria2Status::State::Complete, "complete"},
    {Aria2Status::State::Error, "error"},     {Aria2Status::State::Removed, "removed"},
    {Aria2Status::State::Unknown, "unknown"},
};

// The keys of the five results, as in the resolve --json lines.
constexpr std::u16string_view kResultKeys[5] = {u"fileName", u"sha1", u"telecomUrl", u"netcomUrl",
                                                u"backupUrl"};

// "emptyPickCode" isn't listed because Restore turns it into Queried = false.
constexpr std::pair<ReplyOutcome, std::string_view> kOutcomeNames[] = {
    {ReplyOutcome::NoReplyObject, "noReplyObject"},   {ReplyOutcome::ParseError, "parseError"},
    {ReplyOutcome::ServiceFailure, "serviceFailure"}, {ReplyOutcome::Result, "result"},
    {ReplyOutcome::MalformedReply, "malformedReply"},
};

// An empty out means the first field, which opens the object; later ones start with a comma. The
// caller adds the closing brace. Keys aren't escaped, so they must be plain text.
void Field(std::string& out, std::string_view key, std::u16string_view value) {
  out += out.empty() ? "{\"" : ",\"";
  out += key;
  out += "\":";
  out += JsonText(value);
}

void Field(std::string& out, std::string_view key, std::string_view value) {
  Field(out, key, ToUtf16(value));
}

// A stored GID is sent back to aria2: only what aria2 itself gives (hexadecimal digits).
bool PlausibleGid(std::string_view gid) {
  // The cast matters: isxdigit is undefined for a negative char, which a byte of a damaged file
  // could be.
  return !gid.empty() && gid.size() <= 16 && std::all_of(gid.begin(), gid.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c));
  });
}

// The whole text must be a number that fits and isn't negative; "", "12x", "-5" and an overflow
// all give 0.
std::int64_t Count(const std::string& text) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() && n >= 0 ? n : 0;
}

}  // namespace

std::string BatchRows::StoreLines() const {
  std::string out;
  for (const BatchRow& r : m_rows) {
    std::string line;
    const bool done = r.Status == BatchRow::State::Result || r.Status == BatchRow::State::Failure;
    Field(line, "input", r.Input);
    // A row still querying is stored as waiting, since its query doesn't outlive the program.
    Field(line, "state",
          r.Status == BatchRow::State::Result    ? "result"
          : r.Status == BatchRow::State::Failure ? "failure"
                                                 : "waiting");
    if (done && r.Outcome) {
      const Resolved& x = *r.Outcome;
      Field(line, "pickCode", x.PickCode);
      Field(line, "outcome", OutcomeName(x));
      Field(line, "message", x.Reply.Message);
      for (int box = 0; box < 5; ++box) Field(line, ToUtf8(kResultKeys[box]), x.Reply.Result[box]);
    }
    if (r.Status == BatchRow::State::Failure) Field(line, "failure", r.Failure);
    if (!r.Gid.empty() || !r.Download.empty()) {
      Field(line, "gid", r.Gid);
      // Flags are stored as "1" or empty text, and Restore takes any non-empty text as set.
      Field(line, "checksum", r.ChecksumGiven ? "1" : "");
      Field(line, "download", r.Download);
      Field(line, "finished", r.DownloadFinished ? "1" : "");
      // A hand-off under way at exit may have reached aria2.
      Field(line, "answerLost", r.Sending || r.AnswerLost ? "1" : "");
    }
    if (r.FetchKnown) {
      for (const auto& [state, name] : kFetchNames)
        if (state == r.Fetch.Status) Field(line, "fetch", name);
      Field(line, "total", std::to_string(r.Fetch.TotalLength));
      Field(line, "completed", std::to_string(r.Fetch.CompletedLength));
      Field(line, "errorCode", r.Fetch.ErrorCode);
      Field(line, "errorMessage", r.Fetch.ErrorMessage);
      Field(line, "verified", r.Fetch.Sha1Verified ? "1" : "");
      Field(line, "lost", r.Fetch.Lost ? "1" : "");
      Field(line, "path", r.Fetch.Path);
    }
    out += line;
    out += "}\n";
  }
  return out;
}

// Appends to the rows already there and returns the index of the first new one. maxRows limits the
// rows added, not the lines read. Blank lines are passed over silently; unusable ones are counted
// in skipped, though lines after the limit is reached are not.
std::size_t BatchRows::Restore(std::string_view lines, std::size_t maxRows, std::size_t* skipped) {
  const std::size_t first = m_rows.size();
  std::size_t bad = 0;
  while (!lines.empty() && m_rows.size() - first < maxRows) {
    std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    // The last line may lack its line end; then end is npos and the rest is used up.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Value parsed = ParseJsonUtf8(line);
    const Dictionary* d = parsed.AsDictionary();
    // Dereferences d, so it may be called only once d is known to be set; the checks below test d
    // first. A value that isn't text reads as empty.
    auto text = [&](std::u16string_view key) {
      const Value& v = d->Item(key);
      return v.IsText() ? std::u16string(v.AsText()) : std::u16string();
    };
    auto bytes = [&](std::u16string_view key) { return ToUtf8(text(key)); };
    const std::string state = d ? bytes(u"state") : std::string();
    if (!d || text(u"input").empty() || (state != "result" && state != "failure" && state != "waiting")) {
      ++bad;
      continue;
    }
    BatchRow row;
    row.Id = m_nextId++;
    row.Input = text(u"input");
    if (state != "waiting") {
      Resolved x;
      x.Input = row.Input;
      x.PickCode = text(u"pickCode");
      const std::string outcome = bytes(u"outcome");
      x.Queried = outcome != "emptyPickCode";
      // An unknown name leaves the reply's outcome at its default.
      for (const auto& [value, name] : kOutcomeNames)
        if (outcome == name) x.Reply.Outcome = value;
      x.Reply.Message = text(u"message");
      for (int box = 0; box < 5; ++box) x.Reply.Result.Text[box] = text(kResultKeys[box]);
      // The state follows from the rebuilt outcome, not the stored word, so a line saying "result"
      // without a result's outcome becomes a failure and Text never reads a missing result.
      row.Status = x.HasResult() ? BatchRow::State::Result : BatchRow::State::Failure;
      if (row.Status == BatchRow::State::Failure) row.Failure = text(u"failure");
      row.Outcome = std::move(x);
    }
    if (std::string gid = bytes(u"gid"); PlausibleGid(gid)) row.Gid = gid;
    row.ChecksumGiven = !text(u"checksum").empty();
    row.Download = text(u"download");
    // Without a usable GID there is no download left to follow, so the row counts as finished.
    row.DownloadFinished = !text(u"finished").empty() || row.Gid.empty();
    row.AnswerLost = !text(u"answerLost").empty();
    const std::string fetch = bytes(u"fetch");
    // The status is taken only with an accepted GID; without one there is no task it could belong
    // to.
    for (const auto& [value, name] : kFetchNames)
      if (fetch == name && !row.Gid.empty()) {
        row.FetchKnown = true;
        row.Fetch.Gid = row.Gid;
        row.Fetch.Status = value;
        row.Fetch.TotalLength = Count(bytes(u"total"));
        row.Fetch.CompletedLength = Count(bytes(u"completed"));
        row.Fetch.ErrorCode = bytes(u"errorCode");
        row.Fetch.ErrorMessage = bytes(u"errorMessage");
        row.Fetch.Sha1Verified = !text(u"verified").empty();
        row.Fetch.Lost = !text(u"lost").empty();
        row.Fetch.Path = bytes(u"path");
      }
    m_rows.push_back(std::move(row));
  }
  if (skipped) *skipped = bad;
  return first;
}

std::string DefaultBatchStorePath() {
  return UserStatePath("vessa/batch.jsonl");
}

// Returns empty text on success, otherwise the error. A path without a folder part skips making
// folders, and the file is readable and writable by its owner only.
std::string SaveBatchRows(const BatchRows& rows, const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (std::string error; !folder.empty() && !MakeUserFolders(folder, error)) return error;
  FileWriteResult written = WriteFileAtomically(path, rows.StoreLines(), {.Mode = 0600});
  return written.Ok ? std::string() : written.Error;
}

// A missing file is no error and leaves the rows as they are. In that case, or when reading fails,
// skipped isn't written, so the caller must set it beforehand.
std::string LoadBatchRows(BatchRows& rows, const std::string& path, std::size_t maxRows,
                          std::size_t* skipped) {
  BoundedRead read = ReadBoundedFile(path, kMaxBatchStoreBytes, "batch list");
  if (!read.Bytes) return read.Missing ? std::string() : path + ": " + read.Error;
  rows.Restore(*read.Bytes, maxRows, skipped);
  return {};
}

}  // namespace vessa
