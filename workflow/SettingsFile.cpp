// Composing the settings file from a form and saving it atomically.
#include "workflow/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "json/Collection.h"
#include "json/Dictionary.h"
#include "json/JSON.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "text/Utf.h"

namespace vessa {

namespace {

constexpr std::u16string_view kCodePage = u"codePage";
constexpr std::u16string_view kManager = u"downloadManager";

// Objects one key per line; everything else by the serializer. Keys are written as they
// stand, as the serializer does: the parser reads a key's text without unescaping it.
void WriteValue(std::u16string& out, const Value& value, int indent) {
  const std::u16string pad(static_cast<std::size_t>(indent) * 2, u' ');
  if (const Dictionary* d = value.AsDictionary()) {
    if (d->Count() == 0) {
      out += u"{}";
      return;
    }
    out += u"{\n";
    for (int32_t i = 0; i < d->Count(); ++i) {
      out += pad + u"  \"" + std::u16string(d->KeyAt(i)) + u"\": ";
      WriteValue(out, d->ItemAt(i), indent + 1);
      out += i + 1 < d->Count() ? u",\n" : u"\n";
    }
    out += pad + u"}";
  } else if (const Collection* c = value.AsCollection()) {
    out += u"[";
    for (int32_t i = 1; i <= c->Count(); ++i) {
      if (i > 1) out += u", ";
      WriteValue(out, c->Item(i), indent + 1);
    }
    out += u"]";
  } else {
    std::u16string text = ToJsonText(value);
    out += text.empty() ? u"null" : text;
  }
}

const SettingsTextKey* TextKeyOf(std::u16string_view key) {
  for (const SettingsTextKey& k : SettingsTextKeys())
    if (key == k.Key) return &k;
  return nullptr;
}

bool IsKnown(std::u16string_view key) {
  return key == kCodePage || key == kManager || TextKeyOf(key);
}

// A port of digits alone is written as a number; anything else as text, for the reader
// to judge.
Value PortValue(std::u16string_view port) {
  if (port.empty() || port.size() > 5) return Value(port);
  int32_t n = 0;
  for (char16_t c : port) {
    if (c < u'0' || c > u'9') return Value(port);
    n = n * 10 + (c - u'0');
  }
  return Value(n);
}

Value ManagerValue(const SettingsForm& form, const Value& original) {
  auto d = MakeRef<Dictionary>();
  d->Item(u"scheme", Value(form.ManagerScheme));
  d->Item(u"host", Value(form.ManagerHost));
  d->Item(u"port", PortValue(form.ManagerPort));
  d->Item(u"path", Value(form.ManagerPath));
  if (!form.ManagerSecret.empty()) d->Item(u"secret", Value(form.ManagerSecret));
  // Fields of its own that the reader does not know stay; "endpoint" is superseded.
  if (const Dictionary* before = original.AsDictionary())
    for (const Dictionary::Entry& e : before->Entries()) {
      std::u16string_view key = e.Key.AsText();
      if (key != u"endpoint" && !d->Exists(key)) d->Item(key, e.Item);
    }
  return Value(d);
}

}  // namespace

bool HasJsonComments(std::u16string_view text) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (inString) {
      if (c == u'\\')
        ++i;
      else if (c == u'"')
        inString = false;
    } else if (c == u'"') {
      inString = true;
    } else if (c == u'/' && i + 1 < text.size() && (text[i + 1] == u'/' || text[i + 1] == u'*')) {
      return true;
    }
  }
  return false;
}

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
  doc.HasComments = HasJsonComments(doc.Text);
  doc.Loaded = ParseSettings(doc.Text, path);

  Value parsed = ParseJson(doc.Text);
  if (LastParseError().empty() && parsed.AsDictionary()) doc.Object = parsed;
  const Dictionary* d = doc.Object.AsDictionary();
  if (!d) return doc;
  // The form shows what the file says, also where the reader refuses it.
  for (const SettingsTextKey& k : SettingsTextKeys())
    if (const Value& v = d->Item(k.Key); v.IsText()) doc.Form.Values.*(k.Member) = v.AsText();
  if (const Value& v = d->Item(kCodePage); v.IsText()) doc.Form.CodePage = v.AsText();
  if (d->Exists(kManager)) {
    auto only = MakeRef<Dictionary>();
    only->Item(kManager, d->Item(kManager));
    SettingsResult manager = ParseSettings(ToJsonText(Value(only)), path);
    const DownloadManagerEndpoint& e = manager.Values.DownloadManager;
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

std::u16string ComposeSettingsJson(const SettingsForm& form, const Value& original) {
  auto out = MakeRef<Dictionary>();
  const Dictionary* before = original.AsDictionary();
  auto put = [&](std::u16string_view key) {
    if (const SettingsTextKey* k = TextKeyOf(key)) {
      out->Item(key, Value(form.Values.*(k->Member)));
    } else if (key == kCodePage) {
      if (!form.CodePage.empty()) out->Item(key, Value(form.CodePage));
    } else if (key == kManager) {
      if (!form.ManagerHost.empty()) out->Item(key, ManagerValue(form, before ? before->Item(key) : Value()));
    }
  };
  if (before)
    for (const Dictionary::Entry& e : before->Entries()) {
      std::u16string_view key = e.Key.AsText();
      if (IsKnown(key))
        put(key);
      else
        out->Item(key, e.Item);
    }
  for (const SettingsTextKey& k : SettingsTextKeys())
    if (!out->Exists(k.Key)) put(k.Key);
  if (!out->Exists(kCodePage)) put(kCodePage);
  if (!out->Exists(kManager)) put(kManager);
  std::u16string text;
  WriteValue(text, Value(out), 0);
  return text + u"\n";
}

SettingsResult CheckSettingsForm(const SettingsForm& form, const Value& original, const std::string& path) {
  std::u16string text;
  try {
    text = ComposeSettingsJson(form, original);
  } catch (const std::exception&) {
    SettingsResult r;
    r.Ok = false;
    r.Path = path;
    r.Error = path + ": the settings nest too deeply to be written";
    return r;
  }
  return ParseSettings(text, path);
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
