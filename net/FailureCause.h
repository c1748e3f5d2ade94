// Why a query gave no reply object, in words: the query's own failure, an HTTP error
// status, a body cut off, an empty body or one that is no JSON. One description for the
// window (Chinese, put through its translation) and the command line (English).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/mGetJson.h"

namespace vessa::mGetJson {

/// A cause: its Chinese and English templates, whose %1 is the API host and %2 the
/// cause's detail (a bound, the status, a byte count, a media type).
struct FailureCause {
  std::u16string_view Chinese, English;
  std::vector<std::u16string> Args;
  QueryFailure Failure;  ///< the query's failure, when the cause is one (Failed())
};

/// The template with %1 to %9 replaced by args (missing ones by nothing).
std::u16string FillTemplate(std::u16string_view pattern, const std::vector<std::u16string>& args);

/// The cause of a failed query (failure.Failed()).
FailureCause CauseOfFailure(const QueryFailure& failure, std::u16string_view apiHost);

/// Why an answer gave no reply object: the query's failure when there is one, else an
/// HTTP error status, a body cut off, an empty body, or a body that is not a JSON reply
/// (with its media type when the answer named one).
FailureCause NoReplyCause(const QueryFailure& failure, const ReplyFacts& reply, std::u16string_view apiHost);

/// The cause of a body that broke off, when it did.
std::optional<FailureCause> CutOffCause(const ReplyFacts& reply, std::u16string_view apiHost);

/// The HTTP status of an answer that reports an error (400 and up), when it does:
/// "HTTP 500 Internal Server Error from 127.0.0.1:8080".
std::optional<FailureCause> ErrorStatusCause(const ReplyFacts& reply, std::u16string_view apiHost);

/// The cause in Chinese.
std::u16string Chinese(const FailureCause& cause);
/// The cause in English, as the command line says it; a failed query's cause is
/// "no reply object from HOST: " + DescribeFailure.
std::string English(const FailureCause& cause);

/// Every Chinese template a cause can have (for the window's translation).
std::vector<std::u16string_view> CauseTemplates();

}  // namespace vessa::mGetJson
