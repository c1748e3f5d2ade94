// NormalizePickCode, ReadPickCode and InterpretReply on plain values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "forms/Dialogs.h"
#include "text/Utf.h"
#include "workflow/Workflow.h"

namespace vessa {
namespace {

constexpr char16_t kPrefix1[] = u"http://share1.example.com/file/";
constexpr char16_t kPrefix2[] = u"http://share2.example.com/file/";

TEST(NormalizePickCodeTest, RemovesPrefixesAndSpaces) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"http://share1.example.com/file/abcde12345", u"abcde12345"},
      {u"http://share2.example.com/file/abcde12345", u"abcde12345"},
      {u"  abcde12345  ", u"abcde12345"},
      {u"x http://share1.example.com/file/y", u"x y"},  // wherever it stands
      {u"http://share1.example.com/file/http://share1.example.com/file/ab", u"ab"},
      {u"http://share1.example.com/file/ http://share2.example.com/file/ab", u"ab"},  // trimmed between
      {u"HTTP://share1.example.com/file/ab", u"HTTP://share1.example.com/file/ab"},   // case matters
      {u"abc\t", u"abc\t"},
      {u" abc\n", u"abc\n"},
      {u"\u3000abc", u"\u3000abc"},  // only U+0020 is trimmed
      {u"   ", u""},
      {u" http://share2.example.com/file/ ", u""},
      {u"", u""},
      // One pass: what the removal joins together stays.
      {u"http://share1.example.chttp://share1.example.com/file/om/file/x",
       u"http://share1.example.com/file/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePickCode(c.in, kPrefix1, kPrefix2), c.out) << ToUtf8(c.in);
}

TEST(NormalizePickCodeTest, EmptyPrefixRemovesNothing) {
  EXPECT_EQ(NormalizePickCode(u" ab ", u"", u""), u"ab");
}

TEST(ReadPickCodeTest, OneLinkWhereThePrefixesLeaveNoPossiblePickCode) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      // What the prefixes handle, or text that could be a pick code, is NormalizePickCode's.
      {u"http://share1.example.com/file/abcde12345", u"abcde12345"},
      {u" abcde12345 ", u"abcde12345"},
      {u"abc-de", u"abc-de"},
      {u"abc\t", u"abc\t"},
      {u"   ", u""},
      {u"http://share2.example.com/file/", u""},
      // It cannot be a pick code, and there is exactly one link: that link's.
      {u"https://share1.example.com/file/abcde12345", u"abcde12345"},
      {u"HTTP://share1.example.com/file/ab", u"ab"},
      {u"http://share1.example.com/file/abcde12345/", u"abcde12345"},
      {u"http://share1.example.com/file/abcde12345?from=qq", u"abcde12345"},
      {u"请下载 http://share1.example.com/file/abc 谢谢", u"abc"},
      {u"链接：share2.example.com/file/abc。", u"abc"},
      // No link, or two: NormalizePickCode's text, as the window always sent it.
      {u"请下载 谢谢", u"请下载 谢谢"},
      {u"https://other.example.org/file/abc", u"https://other.example.org/file/abc"},
      {u"http://share1.example.com/file/a http://share2.example.com/file/b", u"a b"},
      {u"https://share1.example.com/file/a https://share2.example.com/file/b",
       u"https://share1.example.com/file/a https://share2.example.com/file/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPickCode(c.in, kPrefix1, kPrefix2), c.out) << ToUtf8(c.in);
}

std::u16string Reply(std::string_view utf8) {
  return ToUtf16(utf8);
}

constexpr char kGood[] =
    R"({"State":true,"Message":"","FileName":"a.txt","Sha1":"ABC","DownloadUrl":[)"
    R"({"Url":"http://t/1"},{"Url":"http://n/2"},{"Url":"http://b/3"},{"Url":"http://x/4"}]})";

TEST(InterpretReplyTest, ResultFillsTheFiveBoxes) {
  ReplyInterpretation r = InterpretReply(Reply(kGood));
  ASSERT_EQ(r.Outcome, ReplyOutcome::Result) << ToUtf8(r.Message);
  ExtractionResult expected{{u"a.txt", u"ABC", u"http://t/1", u"http://n/2", u"http://b/3"}};
  EXPECT_EQ(r.Result, expected);
  EXPECT_FALSE(MessageFor(r).has_value());
}

TEST(InterpretReplyTest, OutcomesOfTheTable) {
  struct Case {
    std::string reply;
    ReplyOutcome outcome;
    std::u16string message;
  } cases[] = {
      {"", ReplyOutcome::NoReplyObject, u""},
      {"<!DOCTYPE html><html></html>", ReplyOutcome::NoReplyObject, u""},
      {"   ", ReplyOutcome::NoReplyObject, u""},
      {R"({"State":false,"Message":"提取码不存在"})", ReplyOutcome::ServiceFailure, u"提取码不存在"},
      {R"({"State":0,"Message":"m"})", ReplyOutcome::ServiceFailure, u"m"},
      {R"({"State":0.0,"Message":"m"})", ReplyOutcome::ServiceFailure, u"m"},
      {R"({"Message":"no state"})", ReplyOutcome::ServiceFailure, u"no state"},
      {R"({})", ReplyOutcome::ServiceFailure, u""},
      {R"({"State":false,"Message":12})", ReplyOutcome::ServiceFailure, u"12"},
      {R"({"State":1,"DownloadUrl":[{"Url":"a"},{"Url":"b"},{"Url":"c"}]})", ReplyOutcome::Result, u""},
      {R"({"State":true,"DownloadUrl":[{},{"Url":"b"},{"Url":"c"}]})", ReplyOutcome::Result, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ReplyInterpretation r = InterpretReply(Reply(c.reply));
    EXPECT_EQ(r.Outcome, c.outcome) << ToUtf8(r.Message);
    if (c.outcome != ReplyOutcome::Result) {
      EXPECT_EQ(r.Message, c.message);
    }
  }
}

TEST(InterpretReplyTest, CutOffReplyIsAParseErrorWithTheParsersText) {
  std::string cut = std::string(kGood).substr(0, 60);
  ReplyInterpretation r = InterpretReply(Reply(cut));
  ASSERT_EQ(r.Outcome, ReplyOutcome::ParseError);
  EXPECT_FALSE(r.Message.empty());
  auto box = MessageFor(r);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->Prompt, r.Message);
  EXPECT_EQ(box->Title, u"解析出错");
  EXPECT_EQ(box->Style, vbInformation);
}

// Replies interpreted on several threads at once each get the parse error of their own
// reply (the resolver's workers do so without a lock).
TEST(InterpretReplyTest, ThreadsInterpretRepliesAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::u16string> messages(4);
  std::atomic<int> started{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::u16string bad = u"{\"State\":1, \"k" + std::u16string(1, char16_t(u'a' + t)) + u"\" 2}";
      ++started;
      while (started.load() < 4) std::this_thread::yield();
      for (int i = 0; i < 300; ++i) {
        const ReplyInterpretation r = InterpretReply(i % 2 ? bad : u"{\"State\":1,}");
        if (i % 2) messages[t] = r.Message;
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(messages[t],
              u"Invalid Key at position 18 : k" + std::u16string(1, char16_t(u'a' + t)) + u"\r\n")
        << t;
}

TEST(InterpretReplyTest, ServiceFailureMessageBox) {
  auto box = MessageFor(InterpretReply(u"{\"State\":false}"));
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->Prompt, u"出错信息：");
  EXPECT_EQ(box->Title, u"错误");
  EXPECT_EQ(box->Style, vbInformation);
}

// Each shape gives its own whole message, so a check that lets a shape through to a later
// check (two entries read as three, say) shows.
TEST(InterpretReplyTest, OtherShapesAreMalformedNotRaised) {
  const std::string urls = R"("DownloadUrl":[{"Url":"a"},{"Url":"b"},{"Url":"c"}])";
  struct Case {
    std::string reply;
    std::u16string message;
  } cases[] = {
      {R"([1,2,3])", u"顶层是数组，不是对象"},
      {R"({"State":"true"})", u"\"State\" 不是真假值"},
      {R"({"State":null})", u"\"State\" 不是真假值"},
      {R"({"State":{}})", u"\"State\" 不是真假值"},
      {R"({"State":true,"FileName":"a","Sha1":"b"})", u"缺少 \"DownloadUrl\""},
      {R"({"State":true,"DownloadUrl":"http://x"})", u"\"DownloadUrl\" 不是数组"},
      {R"({"State":true,"DownloadUrl":[{"Url":"a"},{"Url":"b"}]})", u"\"DownloadUrl\" 不足三项"},
      {R"({"State":true,"DownloadUrl":[]})", u"\"DownloadUrl\" 不足三项"},
      {R"({"State":true,"DownloadUrl":[{"Url":"a"},"b",{"Url":"c"}]})", u"\"DownloadUrl\" 第 2 项不是对象"},
      {R"({"State":true,"DownloadUrl":[{"Url":"a"},{"Url":"b"},7]})", u"\"DownloadUrl\" 第 3 项不是对象"},
      {R"({"State":true,"DownloadUrl":[{"Url":"a"},{"Url":null},{"Url":"c"}]})",
       u"\"DownloadUrl\" 第 2 项的 \"Url\" 不是文本"},
      {R"({"State":true,"FileName":null,)" + urls + "}", u"\"FileName\" 不是文本"},
      {R"({"State":true,"Sha1":["x"],)" + urls + "}", u"\"Sha1\" 不是文本"},
      {R"({"State":false,"Message":{"text":"x"}})", u"\"Message\" 不是文本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ReplyInterpretation r = InterpretReply(Reply(c.reply));
    EXPECT_EQ(r.Outcome, ReplyOutcome::MalformedReply);
    EXPECT_EQ(r.Message, u"回复格式不对：" + c.message) << ToUtf8(r.Message);
    auto box = MessageFor(r);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->Title, u"解析出错");
    EXPECT_EQ(box->Prompt, r.Message);
    // The template a window translates is one of the listed ones and fills to the same text.
    EXPECT_EQ(box->Text.Filled(), r.Message);
    const auto listed = ReplyMessageTemplates();
    EXPECT_NE(std::find(listed.begin(), listed.end(), box->Text.Pattern), listed.end());
  }
}

}  // namespace
}  // namespace vessa
