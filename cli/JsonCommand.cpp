// vessa-cli json: parses a JSON file with ParseJson and writes the result compact or as
// a tree, and the parser's error text to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/InputText.h"
#include "json/JSON.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr char kUsage[] =
    "usage: vessa-cli json [--tree | --compact] [FILE | -]\n"
    "Parses FILE (standard input for - or none) as lenient JSON and writes the result:\n"
    "  --compact  as compact JSON text (the default)\n"
    "  --tree     one value per line, two spaces of indent per level\n"
    "The parser's messages go to standard error. Exit status: 0 when the text parsed\n"
    "without messages, 1 otherwise, 2 for a usage or read error.\n";

// A key or text as a JSON string: quote and backslash escaped, codes below 0x20, 0x7F
// and unpaired surrogates as \u with lowercase hex digits, everything else as UTF-8.
void AppendQuoted(std::string& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](char16_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
  };
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      out += ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      escape(c);
    } else {
      out += ToUtf8(text.substr(i, 1));
    }
  }
  out += '"';
}

void AppendTree(std::string& out, const Value& v, int depth) {
  if (const Dictionary* d = v.AsDictionary()) {
    out += "object (" + std::to_string(d->Count()) + ")\n";
    for (const Dictionary::Entry& e : d->Entries()) {
      out.append(2 * (depth + 1), ' ');
      AppendQuoted(out, e.Key.AsText());
      out += ": ";
      AppendTree(out, e.Item, depth + 1);
    }
    return;
  }
  if (const Collection* c = v.AsCollection()) {
    out += "array (" + std::to_string(c->Count()) + ")\n";
    for (const Value& item : *c) {
      out.append(2 * (depth + 1), ' ');
      AppendTree(out, item, depth + 1);
    }
    return;
  }
  switch (v.GetKind()) {
    case Value::Kind::Int32: out += "int " + ToUtf8(TextForm(v)); break;
    case Value::Kind::Double: out += "double " + ToUtf8(TextForm(v)); break;
    case Value::Kind::Text:
      out += "text ";
      AppendQuoted(out, v.AsText());
      break;
    case Value::Kind::Bool: out += v.AsBool() ? "bool true" : "bool false"; break;
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Empty: out += "empty"; break;
    default: out += "other"; break;  // the parser makes no other kind
  }
  out += '\n';
}

}  // namespace

int RunJson(int argc, char** argv) {
  bool tree = false, compact = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(a, "--tree")) {
      tree = true;
    } else if (!std::strcmp(a, "--compact")) {
      compact = true;
    } else if (a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "vessa-cli json: unknown option '%s'\n%s", a, kUsage);
      return 2;
    } else if (path) {
      std::fprintf(stderr, "vessa-cli json: more than one file given\n%s", kUsage);
      return 2;
    } else {
      path = a;
    }
  }
  if (tree && compact) {
    std::fprintf(stderr, "vessa-cli json: --tree and --compact exclude each other\n%s", kUsage);
    return 2;
  }

  std::string readError;
  const std::optional<std::u16string> text = ReadInputText(path, readError);
  if (!text) {
    std::fprintf(stderr, "vessa-cli json: %s\n", readError.c_str());
    return 2;
  }

  const Value result = ParseJson(*text);
  const std::u16string error = LastParseError();
  std::string out;
  if (!result.IsNothing()) {
    if (tree) {
      AppendTree(out, result, 0);
    } else {
      try {
        out = ToUtf8(ToJsonText(result)) + "\n";
      } catch (const RuntimeError& e) {
        std::fprintf(stderr, "vessa-cli json: %s\n", e.what());
        return 1;
      }
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!error.empty()) {
    const std::string text = ToUtf8(error);
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (!text.ends_with('\n')) std::fputc('\n', stderr);
  }
  std::fflush(stdout);
  return error.empty() && !result.IsNothing() ? 0 : 1;
}

}  // namespace vessa::cli
