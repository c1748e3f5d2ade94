// Writing the settings file back: edits of the user's own text, the checks of a form, the atomic 0600 save
// with its backup (also through a link, onto a FIFO and onto a full disk), and reading a document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "json/Dictionary.h"
#include "json/JSON.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/TestFiles.h"
#include "text/Utf.h"
#include "workflow/SettingsFile.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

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

// Hand-edited files through change-one-key-and-save: the saved bytes are those of the
// expected file, and a second save without changes leaves them as they are.
TEST_F(SettingsFileTest, ASaveEditsOnlyWhatChangedInTheUsersOwnText) {
  struct Case {
    const char* input;  // nullptr: no file yet
    void (*edit)(SettingsForm&);
    const char* expected;
  } cases[] = {
      {"Commented.json", [](SettingsForm& f) { f.Values.Checksum = u"xyz9876"; },
       "Commented.checksum-changed.json"},
      {"OddOrderUnknownKeys.json",
       [](SettingsForm& f) {
         f.Values.ApiHost = u"new.example.com:81";
         f.Values.SampleLink = u"http://share1.example.com/file/zz99";
       },
       "OddOrderUnknownKeys.api-host-and-sample-link.json"},
      {"ManagerUrl.json", [](SettingsForm& f) { f.ManagerSecret = u"n%w/s"; },
       "ManagerUrl.secret-changed.json"},
      {"ManagerObject.json", [](SettingsForm& f) { f.ManagerPort = u"6801"; },
       "ManagerObject.port-changed.json"},
      {"TrailingCommas.json",
       [](SettingsForm& f) {
         f.Values.Caption = u"Vessa 测试";
         f.CodePage = u"";
         f.Values.FeedbackPage = Settings().FeedbackPage;  // at its default: not written
       },
       "TrailingCommas.caption-added-code-page-removed.json"},
      {"OneLine.json", [](SettingsForm& f) { f.Values.Checksum = u"k1"; }, "OneLine.checksum-added.json"},
      {nullptr,
       [](SettingsForm& f) {
         f.Values.ApiHost = u"api.corp.example.com";
         f.Values.Checksum = u"abc1234";
       },
       "New.api-host-and-checksum.json"},
  };
  const std::string data = std::string(VESSA_TEST_DATA) + "/settings/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string path = Path();
    fs::remove(path);
    if (c.input) fs::copy_file(data + c.input, path);
    SettingsDocument doc = ReadSettingsDocument(path);
    ASSERT_TRUE(doc.Loaded.Ok) << doc.Loaded.Error;
    SettingsForm form = doc.Form;
    c.edit(form);
    ASSERT_TRUE(ValidateSettingsForm(form).empty());
    SettingsResult check = CheckSettingsForm(form, doc, path);
    ASSERT_TRUE(check.Ok) << check.Error;
    std::optional<std::u16string> text = EditSettingsText(doc, form);
    ASSERT_TRUE(text);
    ASSERT_TRUE(SaveSettingsFile(path, *text, false).Ok);
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved, ReadFile(data + c.expected));

    SettingsDocument again = ReadSettingsDocument(path);
    EXPECT_EQ(ToUtf8(EditSettingsText(again, again.Form).value_or(u"")), saved);
    // What the reader makes of the saved file is what the form said.
    EXPECT_EQ(again.Form.Values.ApiHost, form.Values.ApiHost);
    EXPECT_EQ(again.Form.Values.Checksum, form.Values.Checksum);
    EXPECT_EQ(again.Form.Values.Caption, form.Values.Caption);
    EXPECT_EQ(again.Form.CodePage, form.CodePage);
    EXPECT_EQ(again.Form.ManagerPort, form.ManagerPort);
    EXPECT_EQ(again.Form.ManagerSecret, form.ManagerSecret);
  }
}

TEST_F(SettingsFileTest, TheDownloadManagerChangesFormOnlyWhereItMust) {
  struct Case {
    std::string file;
    void (*edit)(SettingsForm&);
    std::string saved;
  } cases[] = {
      // A host where there was none: an object of the fields off their defaults.
      {"{}", [](SettingsForm& f) { f.ManagerHost = u"::1", f.ManagerSecret = u"s"; },
       "{\"downloadManager\": {\"host\": \"::1\", \"secret\": \"s\"}}"},
      // No host any more: the key goes, with the comma before it.
      {"{\"apiHost\": \"h\", \"downloadManager\": \"http://h:1/x\"}",
       [](SettingsForm& f) { f.ManagerHost = u""; }, "{\"apiHost\": \"h\"}"},
      // An endpoint field under the object's other fields: the changed field goes beside it.
      {"{\"downloadManager\": {\"endpoint\": \"http://h:1/x\", \"note\": \"mine\"}}",
       [](SettingsForm& f) { f.ManagerScheme = u"https"; },
       "{\"downloadManager\": {\"endpoint\": \"http://h:1/x\", \"note\": \"mine\", \"scheme\": \"https\"}}"},
      // A manager the reader refuses is written anew from the form.
      {"{\"downloadManager\": {\"host\": \"h\", \"port\": 0}}",
       [](SettingsForm& f) { f.ManagerHost = u"h2"; }, "{\"downloadManager\": {\"host\": \"h2\"}}"},
      {"{\"downloadManager\": null}", [](SettingsForm& f) { f.ManagerHost = u"h"; },
       "{\"downloadManager\": {\"host\": \"h\"}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(Path(), c.file);
    SettingsDocument doc = ReadSettingsDocument(Path());
    SettingsForm form = doc.Form;
    c.edit(form);
    EXPECT_EQ(ToUtf8(EditSettingsText(doc, form).value_or(u"(none)")), c.saved);
    SettingsResult back = ParseSettings(ToUtf16(c.saved), "f");
    EXPECT_TRUE(back.Ok) << back.Error;
  }
}

TEST_F(SettingsFileTest, AFormIsCheckedFieldByField) {
  struct Case {
    const char* name;
    void (*edit)(SettingsForm&);
    std::vector<FieldProblem> problems;
  } cases[] = {
      {"defaults", [](SettingsForm&) {}, {}},
      {"empty API host",
       [](SettingsForm& f) { f.Values.ApiHost = u""; },
       {{SettingsField::ApiHost, SettingsProblem::HostPort}}},
      {"API port 0 and a checksum with a space",
       [](SettingsForm& f) { f.Values.ApiHost = u"h:0", f.Values.Checksum = u"a b"; },
       {{SettingsField::ApiHost, SettingsProblem::HostPort},
        {SettingsField::Checksum, SettingsProblem::ChecksumCharacters}}},
      {"unknown code page",
       [](SettingsForm& f) { f.CodePage = u"NO-SUCH-CODEPAGE-9"; },
       {{SettingsField::CodePage, SettingsProblem::UnknownCodePage}}},
      {"code page of two bytes",
       [](SettingsForm& f) { f.CodePage = u"UTF-16LE"; },
       {{SettingsField::CodePage, SettingsProblem::CodePageNotAscii}}},
      {"manager port",
       [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerPort = u"70000"; },
       {{SettingsField::ManagerPort, SettingsProblem::Port}}},
      {"manager port text",
       [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerPort = u"68a0"; },
       {{SettingsField::ManagerPort, SettingsProblem::Port}}},
      {"manager scheme",
       [](SettingsForm& f) { f.ManagerHost = u"h", f.ManagerScheme = u"ftp"; },
       {{SettingsField::ManagerScheme, SettingsProblem::Scheme}}},
      {"no manager: its fields are not looked at", [](SettingsForm& f) { f.ManagerPort = u"x"; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsForm form;
    c.edit(form);
    EXPECT_EQ(ValidateSettingsForm(form), c.problems);
    // The reader agrees: it refuses exactly the forms refused here.
    SettingsResult r = CheckSettingsForm(form, SettingsDocument{}, "/p/settings.json");
    EXPECT_EQ(r.Ok, c.problems.empty()) << r.Error;
  }
}

TEST_F(SettingsFileTest, WhatTheFormDoesNotHoldIsJudgedByTheReaderWithoutAPlace) {
  WriteFile(Path(), "{\n  \"batchClipboardWatch\": \"yes\"\n}\n");
  SettingsDocument doc = ReadSettingsDocument(Path());
  SettingsResult r = CheckSettingsForm(doc.Form, doc, Path());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Reason, "\"batchClipboardWatch\" must be true or false");

  // A file that parses but whose layout the scan cannot follow is not rewritten.
  WriteFile(Path(), "{\n  \"x\": +1\n}\n");
  doc = ReadSettingsDocument(Path());
  ASSERT_NE(doc.Object.AsDictionary(), nullptr);
  EXPECT_FALSE(EditSettingsText(doc, doc.Form));
  r = CheckSettingsForm(doc.Form, doc, Path());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error.rfind(Path() + ":2:8: ", 0), 0u) << r.Error;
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
      {u"{\"a\": 1 / 2}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanSettingsText(c.text).Comments, c.comments) << ToUtf8(c.text);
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
