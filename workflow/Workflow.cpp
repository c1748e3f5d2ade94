// NormalizePickCode and InterpretReply.
#include "workflow/Workflow.h"

#include "forms/Dialogs.h"
#include "json/JSON.h"
#include "text/RuntimeError.h"
#include "workflow/LinkFinder.h"

namespace vessa {

namespace {

// What is wrong with a reply of another shape; %1 a member's name or an entry's number.
enum Malformation {
  TopArray,
  NotTruth,
  NotText,
  Missing,
  NotArray,
  TooShort,
  EntryNotObject,
  EntryUrlNotText,
  Unreadable,
  MalformationCount
};
// Indexed by Malformation, so the texts must stand in the enumerators' order. MalformationCount
// must stay last because it sizes the array; an enumerator added without its text would still
// compile and leave an empty pattern at the end.
constexpr std::u16string_view kMalformed[MalformationCount] = {
    u"回复格式不对：顶层是数组，不是对象",
    u"回复格式不对：\"%1\" 不是真假值",
    u"回复格式不对：\"%1\" 不是文本",
    u"回复格式不对：缺少 \"%1\"",
    u"回复格式不对：\"%1\" 不是数组",
    u"回复格式不对：\"%1\" 不足三项",
    u"回复格式不对：\"DownloadUrl\" 第 %1 项不是对象",
    u"回复格式不对：\"DownloadUrl\" 第 %1 项的 \"Url\" 不是文本",
    u"回复格式不对：无法读取",
};

constexpr std::u16string_view kServiceFailure = u"出错信息：%1";

std::u16string RemoveAll(std::u16string_view text, std::u16string_view what) {
  // An empty what is found at every position and would never move at forward, so the loop below
  // would not end.
  if (what.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t at = 0;
  // The search goes on after each match and never looks at joined text again: removing "ab" from
  // "aabb" leaves "ab".
  for (size_t found; (found = text.find(what, at)) != std::u16string_view::npos; at = found + what.size())
    out.append(text.substr(at, found - at));
  out.append(text.substr(at));
  return out;
}

// The text of a member that should be a text: absent is empty, numbers and truth values
// in their text form; false for null and containers.
bool TextOf(const Value& v, std::u16string& out) {
  if (v.IsEmpty()) {
    out.clear();
    return true;
  }
  if (v.IsText()) {
    out = v.AsText();
    return true;
  }
  if (v.IsNumber() || v.IsBool()) {
    out = TextForm(v);
    return true;
  }
  return false;
}

// Builds a fresh reply, so a caller that returns it drops whatever it had filled in so far.
// Pattern may stay a view because kMalformed is static.
ReplyInterpretation Malformed(Malformation what, std::u16string arg = {}) {
  ReplyInterpretation r;
  r.Outcome = ReplyOutcome::MalformedReply;
  r.Malformation.Pattern = kMalformed[what];
  if (!arg.empty()) r.Malformation.Args.push_back(std::move(arg));
  r.Message = r.Malformation.Filled();
  return r;
}

// One digit only: i must be 0 to 9, and the callers pass 1 to 3.
std::u16string Number(int i) {
  return std::u16string(1, static_cast<char16_t>(u'0' + i));
}

ReplyInterpretation Interpret(const Value& parsed) {
  ReplyInterpretation r;
  if (!parsed.IsObject() || parsed.IsNothing()) return r;  // no reply object
  // The parser can leave an object behind along with an error; such a partial object is not read
  // further. The error text is the thread's last, so nothing else may be parsed between ParseJson
  // and this check.
  if (!LastParseError().empty()) {
    r.Outcome = ReplyOutcome::ParseError;
    r.Message = LastParseError();
    return r;
  }
  const Dictionary* reply = parsed.AsDictionary();
  if (!reply) return Malformed(TopArray);

  const Value& state = reply->Item(u"State");
  // An absent "State" counts as failure, and any number but 0 as success.
  bool failed;
  if (state.IsEmpty())
    failed = true;
  else if (state.IsBool() || state.IsNumber())
    failed = ToNumber(state) == 0;
  else
    return Malformed(NotTruth, u"State");

  // Decided before the result members are read, so a failure reply without "DownloadUrl" is not
  // called malformed.
  if (failed) {
    r.Outcome = ReplyOutcome::ServiceFailure;
    if (!TextOf(reply->Item(u"Message"), r.Message)) return Malformed(NotText, u"Message");
    return r;
  }

  ExtractionResult& result = r.Result;
  if (!TextOf(reply->Item(u"FileName"), result.Text[ExtractionResult::FileName]))
    return Malformed(NotText, u"FileName");
  if (!TextOf(reply->Item(u"Sha1"), result.Text[ExtractionResult::Sha1])) return Malformed(NotText, u"Sha1");
  const Value& urls = reply->Item(u"DownloadUrl");
  if (urls.IsEmpty()) return Malformed(Missing, u"DownloadUrl");
  const Collection* list = urls.AsCollection();
  if (!list) return Malformed(NotArray, u"DownloadUrl");
  // Entries past the third are ignored.
  if (list->Count() < 3) return Malformed(TooShort, u"DownloadUrl");
  // The list counts from 1, and its entries fill the boxes from TelecomUrl on: i = 3 gives 2 + 3 -
  // 1 = 4, BackupUrl. An entry without "Url" leaves its box empty.
  for (int i = 1; i <= 3; ++i) {
    const Dictionary* entry = list->Item(i).AsDictionary();
    if (!entry) return Malformed(EntryNotObject, Number(i));
    if (!TextOf(entry->Item(u"Url"), result.Text[ExtractionResult::TelecomUrl + i - 1]))
      return Malformed(EntryUrlNotText, Number(i));
  }
  r.Outcome = ReplyOutcome::Result;
  return r;
}

}  // namespace

std::u16string TrimSpaces(std::u16string_view text) {
  size_t begin = text.find_first_not_of(u' ');
  if (begin == std::u16string_view::npos) return {};
  // A character other than a space exists here, so the second search cannot fail: "  ab " gives
  // begin 2, last 3 and length 2.
  return std::u16string(text.substr(begin, text.find_last_not_of(u' ') - begin + 1));
}

std::u16string NormalizePickCode(std::u16string_view text, std::u16string_view sharePrefix1,
                                 std::u16string_view sharePrefix2) {
  std::u16string code = TrimSpaces(RemoveAll(text, sharePrefix1));
  // Works on the first pass's output, so a second prefix that only forms once the first is removed
  // goes too.
  return TrimSpaces(RemoveAll(code, sharePrefix2));
}

std::u16string ReadPickCode(std::u16string_view text, std::u16string_view sharePrefix1,
                            std::u16string_view sharePrefix2) {
  std::u16string code = NormalizePickCode(text, sharePrefix1, sharePrefix2);
  if (!CannotBePickCode(code)) return code;
  // Searches the original text, since code has already lost its prefixes. Two links are enough to
  // tell a single one from several.
  const std::vector<FoundLink> links =
      FindLinks(text, sharePrefix1, sharePrefix2, {.BareCodes = false, .Max = 2});
  // With no link or more than one, the unusable code is returned as it is, and the caller has to
  // cope with it.
  return links.size() == 1 ? links.front().PickCode : code;
}

ReplyInterpretation InterpretReply(std::u16string_view reply) {
  try {
    return Interpret(ParseJson(reply));
  } catch (const RuntimeError&) {
    // The checks above leave nothing that raises; this keeps the promise regardless.
    return Malformed(Unreadable);
  }
}

std::optional<ReplyMessage> MessageFor(const ReplyInterpretation& r) {
  switch (r.Outcome) {
    case ReplyOutcome::ParseError:
      // The bare "%1" pattern passes the parser's text through whole.
      return ReplyMessage{r.Message, vbInformation, u"解析出错", {u"%1", {r.Message}}};
    case ReplyOutcome::MalformedReply:
      return ReplyMessage{r.Message, vbInformation, u"解析出错", r.Malformation};
    case ReplyOutcome::ServiceFailure: {
      // Braced initialisers run left to right, so Filled() reads text before the last one moves it
      // away.
      TextTemplate text{kServiceFailure, {r.Message}};
      return ReplyMessage{text.Filled(), vbInformation, u"错误", std::move(text)};
    }
    case ReplyOutcome::NoReplyObject:
    case ReplyOutcome::Result: break;
  }
  return std::nullopt;
}

std::vector<std::u16string_view> ReplyMessageTemplates() {
  // A pattern added to MessageFor outside kMalformed must be added here as well, as
  // kServiceFailure is.
  std::vector<std::u16string_view> out(std::begin(kMalformed), std::end(kMalformed));
  out.push_back(kServiceFailure);
  return out;
}

std::optional<mGetJson::FailureCause> WindowCauseOfNoReply(const mGetJson::QueryFailure& failure,
                                                           const mGetJson::ReplyFacts& reply,
                                                           std::u16string_view apiHost) {
  // The missing session is told by its step, whatever the error number; the other two by their
  // error, at whatever step.
  if (failure.Step == "InternetOpen" || failure.Error == ERROR_INTERNET_INVALID_CA ||
      failure.Error == ERROR_INTERNET_OPERATION_CANCELLED)
    return std::nullopt;
  return mGetJson::NoReplyCause(failure, reply, apiHost);
}

}  // namespace vessa
