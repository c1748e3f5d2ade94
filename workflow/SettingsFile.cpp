// Writing a form into the settings file's text and saving it atomically.
#include "workflow/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "json/Dictionary.h"
#include "json/JSON.h"
#include "platform/Compiler.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa {

namespace {

constexpr std::u16string_view kCodePage = u"codePage";
constexpr std::u16string_view kManager = u"downloadManager";
constexpr std::size_t npos = std::u16string::npos;

// A JSON text value. "/" and characters past ASCII stand as they are, so that a URL or a
// name reads in the file as it was typed.
std::u16string Quote(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          AppendHex<2>(out, c, HexCase::Lower);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + u"\"";
}

// A port of digits alone is written as a number; anything else as text, for the reader
// to judge.
std::u16string PortText(std::u16string_view port) {
  const bool digits =
      !port.empty() && port.size() <= 5 && port.find_first_not_of(u"0123456789") == std::u16string_view::npos;
  return digits ? std::u16string(port) : Quote(port);
}

bool OnlyBlanks(std::u16string_view text, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k)
    if (text[k] != u' ' && text[k] != u'\t' && text[k] != u'\r') return false;
  return true;
}

std::size_t LineStart(std::u16string_view text, std::size_t at) {
  const std::size_t nl = at == 0 ? npos : text.rfind(u'\n', at - 1);
  return nl == npos ? 0 : nl + 1;
}

// The blanks that open the line of at, when only blanks stand before it there.
std::optional<std::u16string> IndentOf(std::u16string_view text, std::size_t at) {
  const std::size_t start = LineStart(text, at);
  if (!OnlyBlanks(text, start, at)) return std::nullopt;
  return std::u16string(text.substr(start, at - start));
}

// Adds `"key": value` as the last member of the object between open and close, in the
// layout of the members before it: on a line of its own with their indent where the
// closing brace has a line of its own, else on the same line; with a comma after it
// where the last member has one.
void AppendMember(std::u16string& text, std::size_t open, std::size_t close,
                  const std::vector<SettingsMember>& members, std::u16string_view entry) {
  const std::u16string nl = text.find(u"\r\n") != npos ? u"\r\n" : u"\n";
  const std::size_t closeLine = LineStart(text, close);
  const bool closeOwnLine = closeLine > open && OnlyBlanks(text, closeLine, close);
  if (members.empty()) {
    if (!closeOwnLine) {
      text.insert(open + 1, entry);
      return;
    }
    text.insert(open + 1, nl + IndentOf(text, close).value_or(u"") + u"  " + std::u16string(entry));
    return;
  }
  const SettingsMember& last = members.back();
  const bool trailing = last.CommaAt != npos;
  const std::size_t lastEnd = trailing ? last.CommaAt + 1 : last.ValueEnd;
  if (closeOwnLine && lastEnd <= closeLine) {
    const std::u16string indent = IndentOf(text, last.KeyAt).value_or(u"  ");
    text.insert(closeLine, indent + std::u16string(entry) + (trailing ? u"," : u"") + nl);
    if (!trailing) text.insert(last.ValueEnd, u",");
  } else if (trailing) {
    text.insert(lastEnd, u" " + std::u16string(entry) + u",");
  } else {
    text.insert(lastEnd, u", " + std::u16string(entry));
  }
}

// Removes member `index` with its comma, and its line where it stands alone on it; the
// comma before a last member goes with it.
void RemoveMember(std::u16string& text, const std::vector<SettingsMember>& members, std::size_t index) {
  const SettingsMember& m = members[index];
  const std::size_t end = m.CommaAt != npos ? m.CommaAt + 1 : m.ValueEnd;
  const std::size_t lineEnd = std::min(text.find(u'\n', end), text.size());
  const std::size_t lineStart = LineStart(text, m.KeyAt);
  const std::size_t before = m.CommaAt == npos && index > 0 ? members[index - 1].CommaAt : npos;
  if (OnlyBlanks(text, lineStart, m.KeyAt) && OnlyBlanks(text, end, lineEnd)) {
    text.erase(lineStart, (lineEnd < text.size() ? lineEnd + 1 : lineEnd) - lineStart);
    if (before != npos) text.erase(before, 1);
  } else if (before != npos) {
    text.erase(before, m.ValueEnd - before);
  } else {
    std::size_t cut = end;
    while (cut < text.size() && text[cut] == u' ') ++cut;
    text.erase(m.KeyAt, cut - m.KeyAt);
  }
}

const SettingsMember* FindMember(const std::vector<SettingsMember>& members, std::u16string_view key) {
  for (const SettingsMember& m : members)
    if (m.Key == key) return &m;
  return nullptr;
}

// One edit of the text, found afresh by a scan: key (in the object member `parent`, at
// the top when empty) set to value where it stands or, with add, added at the end; or
// removed when value is nullopt.
void EditMember(std::u16string& text, std::u16string_view parent, std::u16string_view key,
                const std::optional<std::u16string>& value, bool add = true) {
  const SettingsLayout layout = ScanSettingsText(text);
  const std::vector<SettingsMember>* members = &layout.Members;
  std::size_t open = layout.OpenAt, close = layout.CloseAt;
  if (!parent.empty()) {
    const SettingsMember* p = FindMember(layout.Members, parent);
    members = &p->Members;
    open = p->ValueAt;
    close = p->CloseAt;
  }
  const SettingsMember* m = FindMember(*members, key);
  if (!value) {
    if (m) RemoveMember(text, *members, static_cast<std::size_t>(m - members->data()));
  } else if (m) {
    text.replace(m->ValueAt, m->ValueEnd - m->ValueAt, *value);
  } else if (add) {
    AppendMember(text, open, close, *members, Quote(key) + u": " + *value);
  }
}

// The download manager's endpoint as a URL; the secret percent-encoded but for "/", which
// the reader takes as it stands.
std::u16string ManagerUrl(const SettingsForm& f) {
  std::string url = ToUtf8(f.ManagerScheme) + "://";
  if (!f.ManagerSecret.empty()) {
    url += "token:";
    for (unsigned char c : ToUtf8(f.ManagerSecret)) {
      if (std::isalnum(c) ||
          std::string_view("-._~!$&'()*+,;=:/").find(static_cast<char>(c)) != std::string_view::npos) {
        url += static_cast<char>(c);
      } else {
        url += '%';
        AppendHex<2>(url, c, HexCase::Upper);
      }
    }
    url += "@";
  }
  const std::string host = ToUtf8(f.ManagerHost);
  url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  VESSA_GCC_FALSE_RESTRICT_BEGIN
  url += ":" + ToUtf8(f.ManagerPort);
  const std::string path = ToUtf8(f.ManagerPath);
  url += path.starts_with('/') ? path : "/" + path;
  VESSA_GCC_FALSE_RESTRICT_END
  return ToUtf16(url);
}

struct ManagerField {
  const char16_t* Key;
  std::u16string SettingsForm::*Member;
};
constexpr ManagerField kManagerFields[] = {
    {u"scheme", &SettingsForm::ManagerScheme}, {u"host", &SettingsForm::ManagerHost},
    {u"port", &SettingsForm::ManagerPort},     {u"path", &SettingsForm::ManagerPath},
    {u"secret", &SettingsForm::ManagerSecret},
};

std::u16string ManagerFieldText(const SettingsForm& f, const ManagerField& field) {
  const std::u16string& v = f.*(field.Member);
  return field.Member == &SettingsForm::ManagerPort ? PortText(v) : Quote(v);
}

// A new download manager as an object of the fields not at their defaults, on one line.
std::u16string ManagerObject(const SettingsForm& f) {
  const SettingsForm defaults;
  std::u16string out;
  for (const ManagerField& field : kManagerFields) {
    if (field.Member != &SettingsForm::ManagerHost && f.*(field.Member) == defaults.*(field.Member)) continue;
    out += (out.empty() ? u"{" : u", ") + Quote(field.Key) + u": " + ManagerFieldText(f, field);
  }
  return out + u"}";
}

void EditManager(std::u16string& text, const SettingsForm& before, const SettingsForm& form, bool readable) {
  bool changed = !readable;
  for (const ManagerField& field : kManagerFields) changed |= before.*(field.Member) != form.*(field.Member);
  if (!changed) return;
  if (form.ManagerHost.empty()) return EditMember(text, {}, kManager, std::nullopt);
  const SettingsLayout layout = ScanSettingsText(text);
  const SettingsMember* m = FindMember(layout.Members, kManager);
  if (m && m->IsObject && readable) {
    for (const ManagerField& field : kManagerFields)
      if (before.*(field.Member) != form.*(field.Member))
        EditMember(text, kManager, field.Key, ManagerFieldText(form, field));
  } else if (m && (text[m->ValueAt] == u'"' || text[m->ValueAt] == u'\'') && readable) {
    EditMember(text, {}, kManager, Quote(ManagerUrl(form)));
  } else {
    EditMember(text, {}, kManager, ManagerObject(form));
  }
}

}  // namespace

SettingsDocument ReadSettingsDocument(const std::string& path) {
  SettingsDocument doc;
  doc.Path = path;
  doc.Loaded.Path = path;
  std::u16string text;
  if (!ReadSettingsText(path, false, text, doc.Loaded)) {
    doc.Exists = !doc.Loaded.Ok;  // missing when nothing went wrong
    return doc;
  }
  doc.Exists = true;
  doc.Text = std::move(text);
  doc.Loaded = ParseSettings(doc.Text, path);
  const SettingsLayout layout = ScanSettingsText(doc.Text);
  doc.HasComments = layout.Comments;

  Value parsed = ParseSettingsJson(doc.Text, layout);
  const bool whole = LastParseError().empty() && parsed.AsDictionary();
  if (whole) doc.Object = parsed;
  const Dictionary* d = parsed.AsDictionary();
  if (!d) return doc;
  // The form shows what the file says, also where the reader refuses it; of a file that
  // does not parse, the members that the scan read whole before the fault.
  auto shown = [&](std::u16string_view key) {
    return d->Exists(key) && (whole || FindMember(layout.Members, key));
  };
  for (const SettingsTextKey& k : SettingsTextKeys())
    if (const Value& v = d->Item(k.Key); v.IsText() && shown(k.Key)) doc.Form.Values.*(k.Member) = v.AsText();
  if (const Value& v = d->Item(kCodePage); v.IsText() && shown(kCodePage)) doc.Form.CodePage = v.AsText();
  if (shown(kManager)) {
    auto only = MakeRef<Dictionary>();
    only->Item(kManager, d->Item(kManager));
    SettingsResult manager = ParseSettings(ToJsonText(Value(only)), path);
    const DownloadManagerEndpoint& e = manager.Values.DownloadManager;
    doc.ManagerRead = manager.Ok;
    if (manager.Ok && e.Configured()) {
      doc.Form.ManagerScheme = ToUtf16(e.Scheme);
      doc.Form.ManagerHost = ToUtf16(e.Host);
      doc.Form.ManagerPort = ToUtf16(std::to_string(e.Port));
      doc.Form.ManagerPath = ToUtf16(e.Path);
      doc.Form.ManagerSecret = ToUtf16(e.Secret);
    }
  }
  return doc;
}

std::vector<FieldProblem> ValidateSettingsForm(const SettingsForm& form) {
  std::vector<FieldProblem> problems;
  auto check = [&](SettingsField field, SettingsProblem problem) {
    if (problem != SettingsProblem::None) problems.push_back({field, problem});
  };
  check(SettingsField::ApiHost, CheckApiHost(form.Values.ApiHost));
  check(SettingsField::Checksum, CheckChecksum(form.Values.Checksum));
  check(SettingsField::CodePage, CheckCodePage(ToUtf8(form.CodePage)));
  if (!form.ManagerHost.empty()) {
    if (form.ManagerScheme != u"http" && form.ManagerScheme != u"https")
      check(SettingsField::ManagerScheme, SettingsProblem::Scheme);
    check(SettingsField::ManagerPort, CheckPort(ToUtf8(form.ManagerPort)));
  }
  return problems;
}

std::optional<std::u16string> EditSettingsText(const SettingsDocument& doc, const SettingsForm& form) {
  const bool keep = doc.Object.AsDictionary() != nullptr;
  if (keep && !ScanSettingsText(doc.Text).Ok) return std::nullopt;
  std::u16string text = keep ? doc.Text : u"{\n}\n";
  const SettingsForm before = keep ? doc.Form : SettingsForm{};
  const Settings defaults;
  for (const SettingsTextKey& k : SettingsTextKeys()) {
    const std::u16string& now = form.Values.*(k.Member);
    if (now != before.Values.*(k.Member))
      EditMember(text, {}, k.Key, Quote(now), now != defaults.*(k.Member));
  }
  if (form.CodePage != before.CodePage)
    EditMember(text, {}, kCodePage,
               form.CodePage.empty() ? std::nullopt : std::optional<std::u16string>(Quote(form.CodePage)));
  EditManager(text, before, form, !keep || doc.ManagerRead);
  return text;
}

SettingsResult CheckSettingsForm(const SettingsForm& form, const SettingsDocument& doc,
                                 const std::string& path) {
  std::optional<std::u16string> text = EditSettingsText(doc, form);
  if (!text) {
    const SettingsLayout layout = ScanSettingsText(doc.Text);
    SettingsResult r;
    r.Ok = false;
    r.Path = path;
    r.Reason = layout.Why + "; the file cannot be edited in place until this is fixed by hand";
    r.Error = path + ":" + layout.Place + ": " + r.Reason;
    return r;
  }
  return ParseSettings(*text, path);
}

SaveOutcome SaveSettingsFile(const std::string& path, std::u16string_view text, bool keepBackup) {
  SaveOutcome r;
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    if (!std::filesystem::create_directories(dir, ec))
      return r.Error = path + ": cannot create the folder: " + ec.message(), r;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  if (keepBackup) {
    // A copy of the earlier bytes in a file of our own: a second name for the file itself
    // would share its mode, and through a link would be the link.
    const FileHead head = ReadRegularFileHead(path, kMaxSettingsBytes + 1);
    if (head.Error)
      return r.Error = path + ": cannot keep a copy of the file: " + std::strerror(head.Error), r;
    const std::optional<std::string>& earlier = head.Bytes;
    if (earlier && earlier->size() > kMaxSettingsBytes)
      return r.Error = path + ": cannot keep a copy of the file (larger than 1 MiB)", r;
    if (earlier) {
      const std::string backup = path + ".bak";
      FileWriteResult copied = WriteFileAtomically(backup, *earlier, {kOwnerReadWrite, false});
      if (!copied.Ok) return r.Error = copied.Error, r;
      r.BackupPath = backup;
    }
  }
  FileWriteResult written = WriteFileAtomically(path, ToUtf8(text), {kOwnerReadWrite, true});
  r.Ok = written.Ok;
  r.Error = written.Error;
  return r;
}

}  // namespace vessa
