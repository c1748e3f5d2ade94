// Writing the settings file back: composing over the file's own object, the reader's
// verdict on a form, the atomic 0600 save with its backup (also through a link, onto a
// FIFO and onto a full disk), and reading a document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/Dictionary.h"
#include "json/JSON.h"
#include "tests/support/FullFileSystem.h"
#include "text/Utf.h"
#include "workflow/SettingsFile.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("vessa-settings-file-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Path(const char* name = "settings.json") const { return (m_dir / name).string(); }

  fs::path m_dir;
};

TEST_F(SettingsFileTest, ComposeKeepsUnknownKeysInTheirPlaceAndReplacesKnownOnes) {
  Value original = ParseJson(
      uR"({"theme": "dark", "apiHost": "old.example.com", "extra": {"back\slash": [1, 2.5, true, null]}, "codePage": "GBK"})");
  ASSERT_TRUE(LastParseError().empty());
  SettingsForm form;
  form.Values.ApiHost = u"new.example.com:8080";
  form.Values.Credential = u"user:pw";
  form.CodePage = u"";  // the locale's: the key goes
  std::u16string text = ComposeSettingsJson(form, original);

  Value back = ParseJson(text);
  ASSERT_TRUE(LastParseError().empty()) << ToUtf8(text);
  const Dictionary* d = back.AsDictionary();
  ASSERT_NE(d, nullptr);
  std::vector<std::u16string> keys = d->Keys();
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0], u"theme");
  EXPECT_EQ(keys[1], u"apiHost");
  EXPECT_EQ(keys[2], u"extra");
  EXPECT_EQ(d->Item(u"theme").AsText(), u"dark");
  EXPECT_EQ(d->Item(u"apiHost").AsText(), u"new.example.com:8080");
  EXPECT_EQ(d->Item(u"credential").AsText(), u"user:pw");
  EXPECT_FALSE(d->Exists(u"codePage"));
  EXPECT_FALSE(d->Exists(u"downloadManager"));
  // A nested key keeps its text over repeated saves (keys are read without unescaping).
  for (int save = 0; save < 2; ++save) {
    const Dictionary* extra = d->Item(u"extra").AsDictionary();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ToJsonText(extra->Item(u"back\\slash")), u"[1,2.5,true,null]");
    back = ParseJson(ComposeSettingsJson(form, back));
    d = back.AsDictionary();
    ASSERT_NE(d, nullptr);
  }
  // Every known text key is written.
  for (const SettingsTextKey& k : SettingsTextKeys()) EXPECT_TRUE(d->Exists(k.Key)) << ToUtf8(k.Key);
}

TEST_F(SettingsFileTest, DownloadManagerFieldsComeBackThroughTheReader) {
  Value original = ParseJson(uR"({"downloadManager": {"endpoint": "http://h:1/x", "note": "mine"}})");
  SettingsForm form;
  form.ManagerScheme = u"https";
  form.ManagerHost = u"127.0.0.1";
  form.ManagerPort = u"6801";
  form.ManagerPath = u"/rpc";
  form.ManagerSecret = u"s3cret";
  std::u16string text = ComposeSettingsJson(form, original);
  SettingsResult r = ParseSettings(text, "f");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Values.DownloadManager.Url(), "https://127.0.0.1:6801/rpc");
  EXPECT_EQ(r.Values.DownloadManager.Secret, "s3cret");
  // Its own unknown field stays (with the reader's warning), the superseded URL goes.
  ASSERT_EQ(r.Warnings.size(), 1u);
  EXPECT_NE(r.Warnings[0].find(" in \"downloadManager\" is ignored"), std::string::npos) << r.Warnings[0];
  EXPECT_EQ(text.find(u"endpoint"), std::u16string::npos);
}

TEST_F(SettingsFileTest, AFormIsJudgedWithTheReadersOwnMessages) {
  struct Case {
    const char* name;
    void (*edit)(SettingsForm&);
    const char* message;  // after "PATH:LINE:COLUMN: "
  } cases[] = {
      {"empty API host", [](SettingsForm& f) { f.Values.ApiHost = u""; },
       "\"apiHost\" must be host or host:port (port 1 to 65535)"},
      {"API port 0", [](SettingsForm& f) { f.Values.ApiHost = u"h:0"; },
       "\"apiHost\" must be host or host:port (port 1 to 65535)"},
      {"unknown code page", [](SettingsForm& f) { f.CodePage = u"NO-SUCH-CODEPAGE-9"; },
       "\"codePage\": unknown code page"},
      {"manager port", [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerPort = u"70000"; },
       "\"downloadManager.port\" must be a port number from 1 to 65535"},
      {"manager port text", [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerPort = u"68a0"; },
       "\"downloadManager.port\" must be a port number from 1 to 65535"},
      {"manager scheme", [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerScheme = u"ftp"; },
       "\"downloadManager.scheme\" must be \"http\" or \"https\""},
  };
  for (const Case& c : cases) {
    SettingsForm form;
    c.edit(form);
    SettingsResult r = CheckSettingsForm(form, Value(), "/p/settings.json");
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_EQ(r.Error.rfind("/p/settings.json:", 0), 0u) << r.Error;
    EXPECT_TRUE(r.Error.ends_with(std::string(": ") + c.message)) << r.Error;
  }
  SettingsResult good = CheckSettingsForm(SettingsForm{}, Value(), "p");
  EXPECT_TRUE(good.Ok) << good.Error;
}

TEST_F(SettingsFileTest, SaveIsAtomicWithMode0600AndCreatesItsFolder) {
  const std::string path = (m_dir / "new" / "vessa" / "settings.json").string();
  SaveOutcome saved = SaveSettingsFile(path, u"{\"apiHost\": \"a\"}\n", false);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(ReadFile(path), "{\"apiHost\": \"a\"}\n");
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(m_dir / "new" / "vessa"), 0700u);

  // Replacing: an existing world-readable file becomes 0600, nothing is left beside it.
  chmod(path.c_str(), 0644);
  saved = SaveSettingsFile(path, u"{\"apiHost\": \"\u4e2d\"}\n", false);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(ReadFile(path), "{\"apiHost\": \"\xE4\xB8\xAD\"}\n");
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_TRUE(saved.BackupPath.empty());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFileTest, BackupKeepsTheEarlierBytesAndAFailedSaveLeavesTheFileAlone) {
  const std::string path = Path();
  // The two files the dialog keeps a backup of: one with comments, one that does not parse.
  for (std::string_view original : {std::string_view("// mine\n{ \"apiHost\": \"a\" }\n"),
                                    std::string_view("{ \"apiHost\": \xff\xfe\"a\", oops\r\n")}) {
    WriteFile(path, original);
    chmod(path.c_str(), 0644);
    SaveOutcome saved = SaveSettingsFile(path, u"{}\n", true);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, path + ".bak");
    EXPECT_EQ(ReadFile(path + ".bak"), original);
    EXPECT_EQ(Mode(path + ".bak"), 0600u);
    EXPECT_EQ(ReadFile(path), "{}\n");
  }

  // A folder that cannot be made (a file stands in its place) is reported, not thrown.
  WriteFile(m_dir / "blocker", "x");
  SaveOutcome failed = SaveSettingsFile((m_dir / "blocker" / "settings.json").string(), u"{}", false);
  EXPECT_FALSE(failed.Ok);
  EXPECT_NE(failed.Error.find("blocker/settings.json"), std::string::npos) << failed.Error;
  EXPECT_EQ(ReadFile(m_dir / "blocker"), "x");
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenThroughAndTheBackupIsAFileOfItsOwn) {
  fs::create_directory(m_dir / "dotfiles");
  const fs::path target = m_dir / "dotfiles" / "vessa.json", other = m_dir / "dotfiles" / "other";
  WriteFile(target, "// mine\n{}\n");
  WriteFile(other, "not ours");
  chmod(other.c_str(), 0644);
  fs::create_symlink("dotfiles/vessa.json", Path());
  // A backup name that already is a link: it is replaced, what it names is not touched.
  fs::create_symlink("dotfiles/other", Path("settings.json.bak"));

  SaveOutcome saved = SaveSettingsFile(Path(), u"{\"apiHost\": \"a\"}\n", true);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(ReadFile(target), "{\"apiHost\": \"a\"}\n");
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_FALSE(fs::is_symlink(Path("settings.json.bak")));
  EXPECT_EQ(ReadFile(Path("settings.json.bak")), "// mine\n{}\n");
  EXPECT_EQ(ReadFile(other), "not ours");
  EXPECT_EQ(Mode(other), 0644u);
}

TEST_F(SettingsFileTest, WhatIsNotARegularFileIsNotReplaced) {
  const std::string path = Path();
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  for (bool keepBackup : {false, true}) {
    SaveOutcome saved = SaveSettingsFile(path, u"{}\n", keepBackup);
    EXPECT_FALSE(saved.Ok) << keepBackup;
    EXPECT_EQ(saved.Error, path + ": not a regular file, so it is not replaced");
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_FALSE(fs::exists(path + ".bak"));
  }
}

TEST_F(SettingsFileTest, AFullDiskFailsTheSaveAndKeepsTheFile) {
  test::FullFileSystem full;
  if (!full.Why().empty()) GTEST_SKIP() << full.Why();
  const std::string path = full.Path() + "/settings.json";
  const std::string original = "// mine\n{ \"apiHost\": \"old\" }\n";
  WriteFile(path, original);
  ASSERT_TRUE(full.Fill());
  for (bool keepBackup : {false, true}) {
    SaveOutcome saved = SaveSettingsFile(path, u"{\"apiHost\": \"new\"}\n", keepBackup);
    EXPECT_FALSE(saved.Ok) << keepBackup;
    EXPECT_NE(saved.Error.find("No space left on device"), std::string::npos) << saved.Error;
    EXPECT_EQ(ReadFile(path), original) << keepBackup;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(full.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "settings.json"}));
}

TEST_F(SettingsFileTest, CommentsAreFoundOutsideStringsOnly) {
  struct Case {
    std::u16string_view text;
    bool comments;
  } cases[] = {
      {u"{\"a\": \"http://x\"}", false}, {u"// c\n{}", true},         {u"{\"a\": 1 /* c */}", true},
      {u"{\"a\": \"\\\"//\"}", false},   {u"{\"a\": \"/\"}/", false}, {u"{} //", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasJsonComments(c.text), c.comments) << ToUtf8(c.text);
}

TEST_F(SettingsFileTest, ADocumentShowsWhatTheFileSaysEvenWhereTheReaderRefusesIt) {
  const std::string path = Path();
  WriteFile(path,
            "\xEF\xBB\xBF{ // hand-edited\n \"apiHost\": \"h:99999\", \"checksum\": \"42\", \"codePage\": "
            "\"GBK\",\n"
            " \"downloadManager\": \"http://token:tok@127.0.0.1:6900/jsonrpc\", \"mine\": 1 }\n");
  SettingsDocument doc = ReadSettingsDocument(path);
  EXPECT_TRUE(doc.Exists);
  EXPECT_TRUE(doc.HasComments);
  EXPECT_FALSE(doc.Loaded.Ok);
  ASSERT_NE(doc.Object.AsDictionary(), nullptr);
  EXPECT_EQ(doc.Form.Values.ApiHost, u"h:99999");
  EXPECT_EQ(doc.Form.Values.Checksum, u"42");
  EXPECT_EQ(doc.Form.CodePage, u"GBK");
  EXPECT_EQ(doc.Form.ManagerHost, u"127.0.0.1");
  EXPECT_EQ(doc.Form.ManagerPort, u"6900");
  EXPECT_EQ(doc.Form.ManagerSecret, u"tok");

  SettingsDocument missing = ReadSettingsDocument(Path("none.json"));
  EXPECT_FALSE(missing.Exists);
  EXPECT_TRUE(missing.Loaded.Ok);
  EXPECT_EQ(missing.Form.Values.ApiHost, Settings().ApiHost);

  const std::string big = Path("big.json");
  WriteFile(big, "{\"a\": \"" + std::string(kMaxSettingsBytes, 'x') + "\"}");
  SettingsDocument refused = ReadSettingsDocument(big);
  EXPECT_FALSE(refused.Loaded.Ok);
  EXPECT_EQ(refused.Loaded.Error, big + ": is larger than 1024 KiB");
  EXPECT_TRUE(refused.Object.IsEmpty() || refused.Object.IsNothing());

  // Read as the reader reads: a FIFO with no writer is refused at once instead of waited on.
  const std::string fifo = Path("fifo.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SettingsDocument pipe = ReadSettingsDocument(fifo);
  EXPECT_TRUE(pipe.Exists);
  EXPECT_FALSE(pipe.Loaded.Ok);
  EXPECT_EQ(pipe.Loaded.Error, fifo + ": is not a regular file (a FIFO, a device or a socket)");
}

}  // namespace
}  // namespace vessa
