// The batch rows without a window: the row texts and exports, failure texts of real
// queries and the JSON line of the CLI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/cli/ScriptCliRunner.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
#include "workflow/Settings.h"

namespace vessa {
namespace {

Resolved FromReply(std::u16string input, std::u16string_view reply) {
  Resolved r;
  r.Input = input;
  r.PickCode = input;
  r.Queried = true;
  r.Reply = InterpretReply(reply);
  return r;
}

constexpr std::u16string_view kResult =
    u"{\"State\":true,\"FileName\":\"a\\tb.txt\",\"Sha1\":\"1F0A797B72AB78079C3DC95771E0C30C4DBD610E\","
    u"\"DownloadUrl\":[{\"Url\":\"http://t/1\"},{\"Url\":\"http://n/1\"},{\"Url\":\" http://b/1 \"}]}";

// Three rows: a result, a service failure and one still waiting.
BatchRows Fixture() {
  BatchRows rows;
  rows.Add({u"code1", u"code2", u"code3"});
  rows.SetQuerying(0);
  rows.SetResolved(0, FromReply(u"code1", kResult));
  rows.SetResolved(1, FromReply(u"code2", u"{\"State\":false,\"Message\":\"gone\"}"));
  rows.SetQuerying(2);
  return rows;
}

TEST(BatchRows, StatesAndColumnTexts) {
  BatchRows rows = Fixture();
  EXPECT_EQ(rows.Text(0, BatchRows::State), u"result");
  EXPECT_EQ(rows.Text(1, BatchRows::State), u"出错信息：gone");
  EXPECT_EQ(rows.Text(2, BatchRows::State), u"querying");
  EXPECT_EQ(rows.Text(0, BatchRows::NetcomUrl), u"http://n/1");
  EXPECT_EQ(rows.Text(1, BatchRows::NetcomUrl), u"");
  EXPECT_EQ(rows.Done(), 2u);
  EXPECT_EQ(rows.CountIn(BatchRow::State::Failure), 1u);

  std::vector<std::size_t> retried = rows.ResetFailed();
  EXPECT_EQ(retried, std::vector<std::size_t>{1});
  EXPECT_EQ(rows.Text(1, BatchRows::State), u"waiting");
  EXPECT_EQ(rows.Text(1, BatchRows::Input), u"code2");
  EXPECT_EQ(rows.Done(), 1u);
}

TEST(BatchRows, CopiesAndSavesOfChosenRows) {
  BatchRows rows = Fixture();
  const std::vector<std::size_t> all{0, 1, 2};
  EXPECT_EQ(rows.ColumnLines(all, BatchRows::Input), u"code1\ncode2\ncode3\n");
  EXPECT_EQ(rows.ColumnLines(all, BatchRows::TelecomUrl), u"http://t/1\n");  // rows without a value left out
  EXPECT_EQ(rows.ColumnLines({1, 2}, BatchRows::TelecomUrl), u"");
  EXPECT_EQ(rows.ColumnLines({0}, BatchRows::FileName), u"a b.txt\n");  // a tab is no line break

  EXPECT_EQ(rows.TabSeparated({0, 2}),
            u"code1\tresult\ta b.txt\t1F0A797B72AB78079C3DC95771E0C30C4DBD610E\thttp://t/1\thttp://n/1\t"
            u" http://b/1 \t\n"
            u"code3\tquerying\t\t\t\t\t\t\n");

  EXPECT_EQ(rows.UrlLines(all, 1), u"http://n/1\n");
  std::string json = rows.JsonLines(all);  // the waiting row has nothing to say yet
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 2);
  EXPECT_NE(json.find("\"outcome\":\"serviceFailure\""), std::string::npos) << json;
}

TEST(BatchRows, RemovalKeepsOrderAndIdsAndFindFollowsThem) {
  BatchRows rows;
  rows.Add({u"a", u"b", u"c", u"d", u"e"});
  const std::uint64_t idD = rows[3].Id;
  rows.Remove({3, 0, 3});
  ASSERT_EQ(rows.Size(), 3u);
  EXPECT_EQ(rows.ColumnLines({0, 1, 2}, BatchRows::Input), u"b\nc\ne\n");
  EXPECT_EQ(rows.Find(idD), std::nullopt);
  EXPECT_EQ(rows.Find(rows[2].Id), std::optional<std::size_t>(2));
  rows.Add({u"f"});
  EXPECT_GT(rows[3].Id, rows[2].Id);  // ids keep rising after a removal
  EXPECT_EQ(rows.Find(rows[3].Id), std::optional<std::size_t>(3));
}

// A row of each kind through the store and back: results, failure texts and downloads.
TEST(BatchRows, StoredRowsReadBackAsTheyWere) {
  BatchRows rows = Fixture();
  rows[0].Gid = "2089b05ecca3d829";
  rows[0].ChecksumGiven = true;
  rows[0].Download = u"下载中";
  rows[0].FetchKnown = true;
  rows[0].Fetch.Gid = rows[0].Gid;
  rows[0].Fetch.Status = Aria2Status::State::Active;
  rows[0].Fetch.TotalLength = std::int64_t{5} << 32;  // past 32 bits
  rows[0].Fetch.CompletedLength = 7;
  rows[1].Download = u"未知——请查看 aria2";  // a hand-off whose answer was lost
  rows[1].AnswerLost = true;

  BatchRows back;
  std::size_t skipped = 9;
  back.Restore(rows.StoreLines(), 100, &skipped);
  EXPECT_EQ(skipped, 0u);
  ASSERT_EQ(back.Size(), 3u);
  const std::vector<std::size_t> all{0, 1, 2};
  // The querying row comes back waiting, to be asked again; the rest as they were.
  EXPECT_EQ(back.Text(2, BatchRows::State), u"waiting");
  EXPECT_EQ(back.TabSeparated({0, 1}), rows.TabSeparated({0, 1}));
  EXPECT_EQ(back.JsonLines(all), rows.JsonLines(all));
  EXPECT_EQ(back[0].Gid, "2089b05ecca3d829");
  EXPECT_TRUE(back[0].ChecksumGiven && back[0].FetchKnown && !back[0].DownloadFinished);
  EXPECT_EQ(back[0].Fetch.TotalLength, std::int64_t{5} << 32);
  EXPECT_EQ(back[0].Fetch.CompletedLength, 7);
  EXPECT_EQ(back[0].Fetch.Status, Aria2Status::State::Active);
  EXPECT_TRUE(back[0].HandedOff());
  EXPECT_TRUE(back[1].HandedOff());  // aria2 may hold it
  EXPECT_FALSE(back[2].HandedOff());
}

TEST(BatchRows, AStoreOfHostileLinesGivesOnlyRowsAndCountsTheRest) {
  const std::string good = R"({"input":"x","state":"waiting"})";
  struct Case {
    std::string line;
    std::size_t rows, skipped;
  } cases[] = {
      {good, 1, 0},
      {"not json", 0, 1},
      {"[1,2]", 0, 1},
      {R"({"input":"","state":"waiting"})", 0, 1},
      {R"({"input":"x","state":"exploded"})", 0, 1},
      {R"({"input":"x","state":"result"})", 1, 0},  // a result without results: a failure row
      {R"({"input":"x","state":"waiting")", 1, 0},  // cut off: the lenient parser reads what is there
      {R"({"input":"x","state":"waiting","gid":"../../etc"})", 1, 0},
      {std::string(1 << 16, '{'), 0, 1},  // nested past the parser's depth
      {good + "\n" + good + "\r\n\n  \n" + good, 3, 0},
  };
  for (const Case& c : cases) {
    BatchRows rows;
    std::size_t skipped = 0;
    rows.Restore(c.line, 100, &skipped);
    EXPECT_EQ(rows.Size(), c.rows) << c.line.substr(0, 80);
    EXPECT_EQ(skipped, c.skipped) << c.line.substr(0, 80);
    for (std::size_t i = 0; i < rows.Size(); ++i) EXPECT_EQ(rows[i].Gid, "") << c.line.substr(0, 80);
  }
  BatchRows bounded;
  bounded.Restore(good + "\n" + good + "\n" + good, 2);
  EXPECT_EQ(bounded.Size(), 2u);
  BatchRows failed;
  failed.Restore(R"({"input":"x","state":"result"})", 10);
  EXPECT_EQ(failed[0].Status, BatchRow::State::Failure);
}

TEST(BatchStore, SavedInAFolderOfItsOwnAndReadBackWithABound) {
  const std::string dir = ::testing::TempDir() + "vessa-batch-store-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const std::string path = DefaultBatchStorePath();
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(path, dir + "/vessa/batch.jsonl");

  BatchRows none;
  EXPECT_EQ(LoadBatchRows(none, path, 100), "");  // no file yet: no rows, no error
  EXPECT_EQ(none.Size(), 0u);
  ASSERT_EQ(SaveBatchRows(Fixture(), path), "");
  EXPECT_EQ(std::filesystem::status(dir + "/vessa").permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  BatchRows back;
  EXPECT_EQ(LoadBatchRows(back, path, 100), "");
  EXPECT_EQ(back.Size(), 3u);

  std::filesystem::resize_file(path, kMaxBatchStoreBytes + 1);
  BatchRows big;
  EXPECT_NE(LoadBatchRows(big, path, 100), "");
  EXPECT_EQ(big.Size(), 0u);
  std::filesystem::remove_all(dir);
}

TEST(HandOffTask, TrimmedUrlFileNameAndChecksumForAFortyDigitSha1) {
  Resolved r = FromReply(u"x", kResult);
  Aria2Task backup = HandOffTask(r.Reply.Result, 2);
  EXPECT_EQ(backup.url, u"http://b/1");
  EXPECT_EQ(backup.out, u"a\tb.txt");  // the agent keeps only a safe last component
  EXPECT_EQ(backup.checksum, u"sha-1=1f0a797b72ab78079c3dc95771e0c30c4dbd610e");

  ExtractionResult noSha1 = r.Reply.Result;
  noSha1.Text[ExtractionResult::Sha1] = u"not a sha1";
  EXPECT_EQ(HandOffTask(noSha1, 0).checksum, u"");
}

class BatchQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    // vessa-cli must not read a settings file of the user's.
    ::setenv("XDG_CONFIG_HOME", (::testing::TempDir() + "vessa-batch-no-settings").c_str(), 1);
  }

  Resolved Resolve(std::u16string_view input) {
    Settings settings;
    settings.ApiHost = ToUtf16(m_service.HostPort());
    mGetJson::QueryConfig query = QueryConfigFor(settings);
    query.TimeoutMs = 5000;
    mGetJson::QueryHandles line;
    mGetJson::OpenSession(line);
    Resolved r = ResolveInput(input, settings, query, nullptr, &line);
    mGetJson::CloseHandles(line);
    return r;
  }
  void SetFault(standin::Fault fault) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    m_service.SetOptions(o);
  }

  standin::Service m_service;
};

TEST_F(BatchQueryTest, FailureTextsAreTheWindowsMessagesOrWhyNoReplyCame) {
  // In the window's Chinese, each from a template the window translates.
  const std::u16string host = ToUtf16(m_service.HostPort());
  struct Case {
    standin::Fault fault;
    std::u16string_view input;
    std::u16string pattern, expected;
  } cases[] = {
      {standin::Fault::None, u"unknowncode", u"出错信息：%1",
       u"出错信息：" + std::u16string(standin::kUnknownCodeMessage)},
      {standin::Fault::None, u"http://share1.example.com/file/", u"没有提取码", u"没有提取码"},
      {standin::Fault::Html, u"vessademo1", u"回复不是 JSON（%2）", u"回复不是 JSON（text/html）"},
      {standin::Fault::ServerError500, u"vessademo1", u"%1 回答 HTTP %2",
       host + u" 回答 HTTP 500 Internal Server Error"},
      {standin::Fault::CutOff, u"vessademo1", u"%1", u""},  // the parser's text: checked below
  };
  for (const Case& c : cases) {
    SetFault(c.fault);
    Resolved r = Resolve(c.input);
    EXPECT_FALSE(r.HasResult());
    const TextTemplate words = FailureWords(r);
    EXPECT_EQ(words.Pattern, c.pattern) << ToUtf8(c.pattern);
    EXPECT_EQ(FailureText(r), c.fault == standin::Fault::CutOff ? MessageFor(r.Reply)->Prompt : c.expected);
  }
  m_service.Stop();
  EXPECT_EQ(FailureText(Resolve(u"vessademo1")), u"无法连接 " + host + u"：连接被拒绝或主机不可达");
}

TEST_F(BatchQueryTest, JsonLinesAreTheLinesOfResolveJson) {
  const std::string inputs[] = {"http://share1.example.com/file/vessademo2", "unknown123",
                                "http://share2.example.com/file/"};
  for (const std::string& input : inputs) {
    test::CliResult cli = test::RunCli({"resolve", "--json", "--api-host", m_service.HostPort(), input});
    EXPECT_EQ(cli.out, ResolvedJsonLine(Resolve(ToUtf16(input))) + "\n") << input;
  }
}

TEST(BatchSettings, ClipboardWatchIsOffUnlessSetTrue) {
  EXPECT_FALSE(ParseSettings(u"{}", "s.json").Values.BatchClipboardWatch);
  SettingsResult on = ParseSettings(u"{\"batchClipboardWatch\": true}", "s.json");
  EXPECT_TRUE(on.Ok);
  EXPECT_TRUE(on.Values.BatchClipboardWatch);
  SettingsResult bad = ParseSettings(u"{\"batchClipboardWatch\": \"yes\"}", "s.json");
  EXPECT_FALSE(bad.Ok);
  EXPECT_NE(bad.Error.find("batchClipboardWatch"), std::string::npos) << bad.Error;
}

}  // namespace
}  // namespace vessa
