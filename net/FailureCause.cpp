// FailureCause: the table of a failed query's words, and the causes of answers that give
// no reply object.
#include "net/FailureCause.h"

#include <algorithm>
#include <iterator>

#include "text/Utf.h"

namespace vessa::mGetJson {

namespace {

// The words of one failure; %1 the API host, %2 its bound (or, for an unknown error, its
// number). A failure with a time bound has a second pair for bounds not in whole seconds.
struct FailureWords {
  DWORD Error;
  std::u16string_view Chinese, English;
  // Empty for a failure without a time bound; WordsOf takes an empty ChineseMs as the sign that
  // Bound is no duration.
  std::u16string_view ChineseMs = {}, EnglishMs = {};
};

// Searched by Error, and the first match wins. The English words leave out %1, because
// DescribeFailure fills it with nothing and English puts the host in front itself.
constexpr FailureWords kFailureWords[] = {
    {ERROR_INTERNET_CANNOT_CONNECT, u"无法连接 %1：连接被拒绝或主机不可达",
     u"connection refused or host unreachable"},
    {ERROR_INTERNET_TIMEOUT, u"%1 在 %2 秒内没有回答", u"no answer within %2 s", u"%1 在 %2 毫秒内没有回答",
     u"no answer within %2 ms"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, u"找不到主机 %1", u"host not found"},
    {ERROR_INTERNET_PROXY_NOT_RESOLVED, u"找不到代理服务器", u"proxy not found"},
    {ERROR_INTERNET_PROXY_CANNOT_CONNECT, u"无法连接代理服务器：连接被拒绝或不可达",
     u"proxy refused the connection or is unreachable"},
    {ERROR_QUERY_PROXY_REFUSED_CREDENTIAL, u"代理服务器不接受凭据（HTTP 407）",
     u"proxy refused the credential (HTTP 407)"},
    {ERROR_QUERY_SERVER_REFUSED_CREDENTIAL, u"%1 不接受凭据（HTTP 401）",
     u"server refused the credential (HTTP 401)"},
    {ERROR_INTERNET_REPLY_TOO_LARGE, u"服务器的回复超过 %2 字节，已停止读取。",
     u"reply larger than %2 bytes"},
    {ERROR_INTERNET_SEND_DEADLINE, u"查询在 %2 秒 内没有完成，已停止。",
     u"no complete reply within the query's deadline of %2 s", u"查询在 %2 毫秒 内没有完成，已停止。",
     u"no complete reply within the query's deadline of %2 ms"},
    {ERROR_INTERNET_OPERATION_CANCELLED, u"查询已取消", u"cancelled"},
    {ERROR_INTERNET_INVALID_CA, u"%1 的证书不受信任", u"certificate not trusted"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, u"与 %1 的安全连接失败", u"secure connection failed"},
    {ERROR_INTERNET_CONNECTION_ABORTED, u"%1 提前关闭了连接", u"connection closed by the server"},
    {ERROR_INTERNET_CONNECTION_RESET, u"与 %1 的连接被重置", u"connection reset"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, u"%1 没有给出有效的 HTTP 回答", u"no valid HTTP answer"},
    {ERROR_INTERNET_INVALID_URL, u"API 主机或请求不是有效的网址",
     u"the API host or request is not a valid URL"},
    {ERROR_INVALID_PARAMETER, u"API 主机的端口不是 1 到 65535 之间的数",
     u"the API host's port is not a number from 1 to 65535"},
    {ERROR_NOT_ENOUGH_MEMORY, u"内存不足", u"out of memory"},
};
// Its Error of 0 is not compared with anything. The Chinese words carry the number as %2; the
// English ones don't, since DescribeFailure adds the number after them.
constexpr FailureWords kOtherFailure = {0, u"查询失败（错误 %2）", u"the query failed"};

// In each of these pairs element 0 is Chinese and element 1 English; Cause and CauseTemplates rely
// on that order.
constexpr std::u16string_view kErrorStatus[] = {u"%1 回答 HTTP %2", u"HTTP %2 from %1"};
constexpr std::u16string_view kCutOff[] = {u"回复在 %2 字节后中断", u"reply cut off after %2 bytes"};
constexpr std::u16string_view kEmpty[] = {u"%1 的回复是空的", u"empty reply from %1"};
constexpr std::u16string_view kNotJsonOfType[] = {u"回复不是 JSON（%2）", u"not a JSON reply (%2)"};
constexpr std::u16string_view kNotJson[] = {u"回复不是 JSON", u"not a JSON reply"};

std::u16string Digits(std::uint64_t n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

std::u16string Latin1(std::string_view text) {
  std::u16string out;
  // Through unsigned char, because a plain char may be signed: byte 0xE9 must become U+00E9, not
  // U+FFE9.
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

FailureCause Cause(const std::u16string_view (&words)[2], std::u16string_view apiHost,
                   std::u16string detail) {
  // The empty QueryFailure makes Failed() false, which sends English to the template instead of
  // DescribeFailure. The words are views of constants, so the cause may outlive this call.
  return {words[0], words[1], {std::u16string(apiHost), std::move(detail)}, {}};
}

// The words of a failure and its detail (%2).
std::pair<std::u16string_view, std::u16string_view> WordsOf(const QueryFailure& failure,
                                                            std::u16string& detail) {
  const auto* it = std::find_if(std::begin(kFailureWords), std::end(kFailureWords),
                                [&](const FailureWords& w) { return w.Error == failure.Error; });
  if (it == std::end(kFailureWords)) {
    detail = Digits(failure.Error);
    return {kOtherFailure.Chinese, kOtherFailure.English};
  }
  // A bound that whole seconds can't express is given in milliseconds: 1500 stays 1500 with the
  // millisecond words, while 60000 falls through and is told as 60 seconds.
  if (!it->ChineseMs.empty() && failure.Bound % 1000) {
    detail = Digits(failure.Bound);
    return {it->ChineseMs, it->EnglishMs};
  }
  // Without a millisecond pair the bound is a byte count or unused, so it isn't divided: 4194304
  // stays as it is.
  detail = Digits(it->ChineseMs.empty() ? failure.Bound : failure.Bound / 1000);
  return {it->Chinese, it->English};
}

}  // namespace

std::u16string FillTemplate(std::u16string_view pattern, const std::vector<std::u16string>& args) {
  std::u16string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only % followed by a digit from 1 to 9 is a placeholder; "%0" or a % at the end is copied as
    // it stands. One digit is read, so "%12" is argument 1 followed by "2".
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
      const std::size_t n = pattern[++i] - u'1';
      // The argument goes straight to out and isn't scanned again, so a % within a host name or
      // reason phrase is not expanded.
      if (n < args.size()) out += args[n];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

FailureCause CauseOfFailure(const QueryFailure& failure, std::u16string_view apiHost) {
  FailureCause cause;
  std::u16string detail;
  std::tie(cause.Chinese, cause.English) = WordsOf(failure, detail);
  cause.Args = {std::u16string(apiHost), std::move(detail)};
  cause.Failure = failure;
  return cause;
}

std::optional<FailureCause> ErrorStatusCause(const ReplyFacts& reply, std::u16string_view apiHost) {
  if (reply.Status < 400) return std::nullopt;
  std::u16string status = Digits(reply.Status);
  if (!reply.Reason.empty()) status += u' ' + Latin1(reply.Reason);
  return Cause(kErrorStatus, apiHost, std::move(status));
}

std::optional<FailureCause> CutOffCause(const ReplyFacts& reply, std::u16string_view apiHost) {
  if (!reply.CutOff) return std::nullopt;
  return Cause(kCutOff, apiHost, Digits(reply.Bytes));
}

FailureCause NoReplyCause(const QueryFailure& failure, const ReplyFacts& reply, std::u16string_view apiHost) {
  // The order decides which reason is told. A failure comes first because a 401 or 407 after the
  // last resend has both a recorded failure and an error status, and is then told as a refused
  // credential.
  if (failure.Failed()) return CauseOfFailure(failure, apiHost);
  if (auto status = ErrorStatusCause(reply, apiHost)) return *status;
  // Before the test for an empty body, so that a connection lost ahead of the first byte reads as
  // cut off after 0 bytes, not as an empty reply.
  if (auto cut = CutOffCause(reply, apiHost)) return *cut;
  if (reply.Bytes == 0) return Cause(kEmpty, apiHost, u"");
  if (!reply.ContentType.empty()) return Cause(kNotJsonOfType, apiHost, Latin1(reply.ContentType));
  return Cause(kNotJson, apiHost, u"");
}

std::u16string Chinese(const FailureCause& cause) {
  return FillTemplate(cause.Chinese, cause.Args);
}

std::string English(const FailureCause& cause) {
  if (cause.Failure.Failed())
    return "no reply object from " + ToUtf8(cause.Args.empty() ? std::u16string() : cause.Args.front()) +
           ": " + DescribeFailure(cause.Failure);
  return ToUtf8(FillTemplate(cause.English, cause.Args));
}

std::string DescribeFailure(const QueryFailure& failure) {
  std::u16string detail;
  const std::u16string_view english = WordsOf(failure, detail).second;
  const std::u16string words = FillTemplate(english, {u"", detail});
  return ToUtf8(words) + " (" + (failure.Step.empty() ? "query" : failure.Step) + ", error " +
         std::to_string(failure.Error) + ")";
}

std::vector<std::u16string_view> CauseTemplates() {
  std::vector<std::u16string_view> out;
  // New rows of the table are picked up here by themselves, both forms of a time bound included; a
  // new pair outside it must be added to the list below, or its template is missing from the
  // result.
  for (const FailureWords& w : kFailureWords) {
    out.push_back(w.Chinese);
    if (!w.ChineseMs.empty()) out.push_back(w.ChineseMs);
  }
  out.push_back(kOtherFailure.Chinese);
  for (const auto* words : {&kErrorStatus, &kCutOff, &kEmpty, &kNotJsonOfType, &kNotJson})
    out.push_back((*words)[0]);
  return out;
}

}  // namespace vessa::mGetJson
