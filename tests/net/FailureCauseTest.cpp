// The words for why a query gave no reply object, in both languages.
#include <gtest/gtest.h>

#include "net/FailureCause.h"
#include "text/Utf.h"

namespace vessa::mGetJson {
namespace {

// The expected sentences below spell this host out, so a change here means editing those literals
// as well.
constexpr std::u16string_view kHost = u"127.0.0.1:8080";

// The rows also fix which cause wins. A failure outranks what the answer said, and an error status
// outranks an empty body: the 503 row has 0 bytes and is still reported by its status.
TEST(FailureCauseTest, NoReplyCauseInBothLanguages) {
  struct Case {
    // Filled by position with step, error number and limit. The limit is milliseconds for a
    // time-out or deadline (60000 reads as 60 s, 300 stays 300 ms) and bytes for an oversized
    // reply. A row with {} has no failure, so the reply decides.
    QueryFailure failure;
    // Filled by position with status, reason, media type, byte count and cut flag, so reordering
    // the struct's members would change what the rows mean.
    ReplyFacts reply;
    std::u16string chinese;
    std::string english;
  } cases[] = {
      {{"HttpSendRequest", ERROR_INTERNET_CANNOT_CONNECT},
       {},
       u"无法连接 127.0.0.1:8080：连接被拒绝或主机不可达",
       "no reply object from 127.0.0.1:8080: connection refused or host unreachable (HttpSendRequest, error "
       "12029)"},
      {{"HttpSendRequest", ERROR_INTERNET_NAME_NOT_RESOLVED},
       {},
       u"找不到主机 127.0.0.1:8080",
       "no reply object from 127.0.0.1:8080: host not found (HttpSendRequest, error 12007)"},
      {{"HttpSendRequest", ERROR_INTERNET_TIMEOUT, 60000},
       {},
       u"127.0.0.1:8080 在 60 秒内没有回答",
       "no reply object from 127.0.0.1:8080: no answer within 60 s (HttpSendRequest, error 12002)"},
      {{"InternetReadFile", ERROR_INTERNET_REPLY_TOO_LARGE, 1000},
       {},
       u"服务器的回复超过 1000 字节，已停止读取。",
       "no reply object from 127.0.0.1:8080: reply larger than 1000 bytes (InternetReadFile, error 12901)"},
      {{"HttpSendRequest", ERROR_INTERNET_SEND_DEADLINE, 300},
       {},
       u"查询在 300 毫秒 内没有完成，已停止。",
       "no reply object from 127.0.0.1:8080: no complete reply within the query's deadline of 300 ms "
       "(HttpSendRequest, error 12902)"},
      {{"HttpSendRequest", 99999},
       {},
       u"查询失败（错误 99999）",
       "no reply object from 127.0.0.1:8080: the query failed (HttpSendRequest, error 99999)"},
      // The query's failure comes before what its answer said.
      {{"HttpSendRequest", ERROR_QUERY_SERVER_REFUSED_CREDENTIAL},
       {401, "Unauthorized", "text/html", 20},
       u"127.0.0.1:8080 不接受凭据（HTTP 401）",
       "no reply object from 127.0.0.1:8080: server refused the credential (HTTP 401) (HttpSendRequest, "
       "error "
       "12905)"},
      {{},
       {500, "Internal Server Error", "text/plain", 40},
       u"127.0.0.1:8080 回答 HTTP 500 Internal Server Error",
       "HTTP 500 Internal Server Error from 127.0.0.1:8080"},
      {{}, {503, "", "", 0}, u"127.0.0.1:8080 回答 HTTP 503", "HTTP 503 from 127.0.0.1:8080"},
      {{},
       {200, "OK", "application/json", 17, true},
       u"回复在 17 字节后中断",
       "reply cut off after 17 bytes"},
      {{},
       {200, "OK", "application/json", 0},
       u"127.0.0.1:8080 的回复是空的",
       "empty reply from 127.0.0.1:8080"},
      {{}, {200, "OK", "text/html", 90}, u"回复不是 JSON（text/html）", "not a JSON reply (text/html)"},
      {{}, {200, "OK", "", 90}, u"回复不是 JSON", "not a JSON reply"},
  };
  for (const Case& c : cases) {
    // One cause is worded in both languages, so the two texts of a row cannot come from different
    // decisions.
    const FailureCause cause = NoReplyCause(c.failure, c.reply, kHost);
    EXPECT_EQ(Chinese(cause), c.chinese) << c.english;
    EXPECT_EQ(English(cause), c.english);
  }
}

TEST(FailureCauseTest, ACutOrAnErrorStatusIsNamedOnlyWhenThereIsOne) {
  // The cut flag is left out here, so these 30 bytes count as a whole body.
  EXPECT_FALSE(CutOffCause({200, "OK", "application/json", 30}, kHost));
  // 399 and 400 sit on either side of the border: a status counts as an error from 400 up.
  EXPECT_FALSE(ErrorStatusCause({399, "", "", 0}, kHost));
  // Stops the test when there is no cause, because the next statement dereferences the result.
  ASSERT_TRUE(ErrorStatusCause({400, "Bad Request", "", 0}, kHost));
  EXPECT_EQ(English(*ErrorStatusCause({400, "Bad Request", "", 0}, kHost)),
            "HTTP 400 Bad Request from 127.0.0.1:8080");
}

TEST(FailureCauseTest, TemplatesFillTheirPlaces) {
  // Places go by number, not by order, so a translation may swap them. %3 has no argument and
  // becomes nothing, while the lone % at the end stays.
  EXPECT_EQ(FillTemplate(u"%2 and %1, %3%", {u"a", u"b"}), u"b and a, %");
  // What fills a place is not read for places itself.
  EXPECT_EQ(FillTemplate(u"<%1>", {u"%1%2"}), u"<%1%2>");
}

}  // namespace
}  // namespace vessa::mGetJson
