// The extraction workflow's logic without a window: normalising the input into a pick
// code and interpreting the service's reply.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/FailureCause.h"
#include "net/mGetJson.h"

namespace vessa {

/// The five result texts, in box order (Text3(0) to Text3(4)).
struct ExtractionResult {
  enum Box { FileName = 0, Sha1 = 1, TelecomUrl = 2, NetcomUrl = 3, BackupUrl = 4 };
  std::array<std::u16string, 5> Text;

  const std::u16string& operator[](int box) const { return Text[box]; }
  friend bool operator==(const ExtractionResult&, const ExtractionResult&) = default;
};

/// The labels beside the result boxes, in box order.
inline constexpr std::array<std::u16string_view, 5> kResultLabels = {u"文件名：", u"SHA1值：", u"电信链接：",
                                                                     u"网通链接：", u"备份链接："};

enum class ReplyOutcome {
  NoReplyObject,   ///< the reply does not start with "{" or "[" (an empty reply, an HTML page)
  ParseError,      ///< Message holds the parser's last error text
  ServiceFailure,  ///< "State" false, 0 or absent; Message holds "Message" (empty when absent)
  Result,          ///< Result holds the five texts
  MalformedReply,  ///< parsed, but not shaped like a reply; Message says what is wrong
};

/// A text a window shows, as a Chinese template whose %1 to %9 are the arguments: the
/// window translates the template and fills it; the command line fills it as it is.
struct TextTemplate {
  std::u16string_view Pattern;
  std::vector<std::u16string> Args;
  std::u16string Filled() const { return mGetJson::FillTemplate(Pattern, Args); }
};

struct ReplyInterpretation {
  ReplyOutcome Outcome = ReplyOutcome::NoReplyObject;
  std::u16string Message;
  /// A malformed reply's Message as a template (%1 a member's name or an entry's number).
  TextTemplate Malformation;
  ExtractionResult Result;
};

/// Leading and trailing U+0020 removed; tabs and line breaks stay.
std::u16string TrimSpaces(std::u16string_view text);

/// Removes every occurrence of the first share-link prefix (case-sensitive, one pass
/// left to right), trims, then the same for the second prefix. An empty prefix removes
/// nothing. The result may be empty. Pure.
std::u16string NormalizePickCode(std::u16string_view text, std::u16string_view sharePrefix1,
                                 std::u16string_view sharePrefix2);

/// The pick code the Read command asks about: NormalizePickCode's result, except where
/// that cannot be a pick code (CannotBePickCode) and the text holds exactly one share
/// link (FindLinks, links alone), whose pick code is taken then. Pure.
std::u16string ReadPickCode(std::u16string_view text, std::u16string_view sharePrefix1,
                            std::u16string_view sharePrefix2);

/// Parses the reply (ParseJson) and reads it as the service's reply. Never raises;
/// replies of another shape (top level an array, "State" a text or null, "DownloadUrl"
/// missing, no array or short, an entry no object, a container or null where a text
/// belongs) give MalformedReply. Numbers and truth values where a text belongs are taken
/// in their text form. Reads the parser's error text of the calling thread, so calls may
/// run on several threads at once.
ReplyInterpretation InterpretReply(std::u16string_view reply);

/// The message box the window shows for an outcome: the parse error under "解析出错",
/// "出错信息：" + the message under "错误", a malformed reply's message under "解析出错",
/// all with the information icon; none for a result or no reply object.
struct ReplyMessage {
  std::u16string Prompt;
  int Style;
  std::u16string Title;
  TextTemplate Text;  ///< Prompt as a template
};
std::optional<ReplyMessage> MessageFor(const ReplyInterpretation& interpretation);

/// Every template a ReplyMessage's Text can have besides "%1" (for the window's
/// translation).
std::vector<std::u16string_view> ReplyMessageTemplates();

/// Why a Read gave no reply object, as the window says it under the exclamation icon and
/// the application's title (the cause's Chinese template, which the window translates);
/// none where the window has said so already or says nothing: a query that had no
/// session (the start-up message came), a certificate refused (the query's own message
/// came) or a cancelled one (the window is closing).
std::optional<mGetJson::FailureCause> WindowCauseOfNoReply(const mGetJson::QueryFailure& failure,
                                                           const mGetJson::ReplyFacts& reply,
                                                           std::u16string_view apiHost);

}  // namespace vessa
