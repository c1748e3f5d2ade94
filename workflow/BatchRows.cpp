// Batch rows: row states and the texts of the rows.
#include "workflow/BatchRows.h"

#include "adapters/aria2/Aria2Downloads.h"
#include "json/JSON.h"
#include "text/Utf.h"

namespace vessa {

namespace {

std::string JsonText(std::u16string_view text) {
  std::string out(1, '"');
  out += ToUtf8(EscapeJsonText(text));
  out += '"';
  return out;
}

std::u16string OneLine(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  return text;
}

}  // namespace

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

std::optional<mGetJson::FailureCause> NoReplyCauseOf(const Resolved& r) {
  if (!r.Queried) return std::nullopt;
  if (r.Reply.Outcome == ReplyOutcome::NoReplyObject)
    return mGetJson::NoReplyCause(r.Failure, r.Http, r.ApiHost);
  return mGetJson::CutOffCause(r.Http, r.ApiHost);
}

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

std::u16string FailureText(const Resolved& r) {
  if (!r.Queried) return u"no pick code";
  if (auto box = MessageFor(r.Reply)) return box->Prompt;
  if (auto cause = NoReplyCauseOf(r)) return ToUtf16(mGetJson::English(*cause));
  return u"no reply object";
}

Aria2Task HandOffTask(const ExtractionResult& result, int mirror) {
  Aria2Task task;
  task.url = TrimSpaces(result[ExtractionResult::TelecomUrl + mirror]);
  task.out = result[ExtractionResult::FileName];
  task.checksum = Aria2Sha1Checksum(result[ExtractionResult::Sha1]);
  return task;
}

std::u16string_view BatchRows::Header(int column) {
  static constexpr std::u16string_view kHeaders[ColumnCount] = {
      u"Input", u"State", u"File name", u"SHA1", u"Telecom URL", u"Netcom URL", u"Backup URL", u"Download"};
  return column >= 0 && column < ColumnCount ? kHeaders[column] : std::u16string_view();
}

std::size_t BatchRows::Add(const std::vector<std::u16string>& inputs) {
  std::size_t first = m_rows.size();
  m_rows.reserve(m_rows.size() + inputs.size());
  for (const std::u16string& input : inputs) {
    BatchRow row;
    row.Input = input;
    m_rows.push_back(std::move(row));
  }
  return first;
}

void BatchRows::SetQuerying(std::size_t row) {
  if (m_rows[row].Status == BatchRow::State::Waiting) m_rows[row].Status = BatchRow::State::Querying;
}

void BatchRows::SetResolved(std::size_t row, Resolved resolved) {
  BatchRow& r = m_rows[row];
  r.Status = resolved.HasResult() ? BatchRow::State::Result : BatchRow::State::Failure;
  r.Failure = r.Status == BatchRow::State::Failure ? FailureText(resolved) : std::u16string();
  r.Outcome = std::move(resolved);
}

std::vector<std::size_t> BatchRows::ResetFailed() {
  std::vector<std::size_t> reset;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    BatchRow& r = m_rows[i];
    if (r.Status != BatchRow::State::Failure) continue;
    BatchRow fresh;
    fresh.Input = std::move(r.Input);
    r = std::move(fresh);
    reset.push_back(i);
  }
  return reset;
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
    if (!m_rows[row].Outcome) continue;
    out += ResolvedJsonLine(*m_rows[row].Outcome);
    out += '\n';
  }
  return out;
}

}  // namespace vessa
