// Hand-off and status of many downloads, each in one system.multicall.
#include "adapters/aria2/Aria2Downloads.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "json/JSON.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// aria2's texts are shown to people; a bound keeps a hostile reply from filling a cell.
constexpr std::size_t kMaxMessage = 300;

std::string JsonString(std::string_view utf8) {
  return '"' + ToUtf8(EscapeJsonText(ToUtf16(utf8))) + '"';
}

std::string Bounded(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text.substr(0, kMaxMessage)) out += (c < 0x20 || c == 0x7F) ? u' ' : c;
  return ToUtf8(out);
}

std::string TextOf(const Dictionary& d, std::u16string_view key) {
  const Value& v = d.Item(key);
  return v.IsText() ? Bounded(v.AsText()) : std::string();
}

std::int64_t NumberOf(const Dictionary& d, std::u16string_view key) {
  std::string text = TextOf(d, key);  // aria2 writes its numbers as texts
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() && n >= 0 ? n : 0;
}

// One multicall: each call is {"methodName": method, "params": ["token:…", <params>]}.
// The multicall itself takes no token; aria2 checks the one of every call inside.
Aria2Reply Multicall(const Aria2Endpoint& endpoint, std::string_view method,
                     const std::vector<std::string>& params, long timeoutMs) {
  std::string calls = "[[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) calls += ',';
    calls += "{\"methodName\":" + JsonString(method) + ",\"params\":[";
    if (!endpoint.secret.empty())
      calls += JsonString("token:" + endpoint.secret) + (params[i].empty() ? "" : ",");
    calls += params[i] + "]}";
  }
  calls += "]]";
  Aria2Endpoint bare = endpoint;
  bare.secret.clear();
  return Aria2Call(bare, "system.multicall", calls, timeoutMs);
}

// The reply's entry for a call: its one result, or its fault's message.
const Value* EntryResult(const Value& entry, std::string& fault) {
  if (Collection* one = entry.AsCollection(); one && one->Count() == 1) return &one->Item(1);
  if (Dictionary* d = entry.AsDictionary()) {
    fault = TextOf(*d, u"message");
    if (fault.empty()) fault = "no reason given";
    if (fault == "Unauthorized") fault = "authorization failed, check the RPC secret";
  } else {
    fault = "unexpected reply entry";
  }
  return nullptr;
}

// The reply's entries, one per call, or nullptr with error set.
Collection* Entries(const Aria2Reply& reply, std::size_t calls, std::string& error) {
  if (!reply.ok) {
    error = reply.message;
    return nullptr;
  }
  Collection* list = reply.result.AsCollection();
  if (!list || static_cast<std::size_t>(list->Count()) != calls) {
    error = "aria2 gave a reply of another shape to system.multicall";
    return nullptr;
  }
  return list;
}

Aria2Status::State StateOf(std::string_view status) {
  using S = Aria2Status::State;
  if (status == "active") return S::Active;
  if (status == "waiting") return S::Waiting;
  if (status == "paused") return S::Paused;
  if (status == "complete") return S::Complete;
  if (status == "error") return S::Error;
  if (status == "removed") return S::Removed;
  return S::Unknown;
}

std::u16string Speed(std::int64_t bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  else if (bytesPerSecond >= 1024)
    std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  else
    std::snprintf(text, sizeof text, "%lld B/s", static_cast<long long>(bytesPerSecond));
  return ToUtf16(text);
}

}  // namespace

std::u16string Aria2Sha1Checksum(std::u16string_view sha1) {
  if (sha1.size() != 40) return {};
  std::u16string hex;
  for (char16_t c : sha1) {
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return {};
    hex += c;
  }
  return u"sha-1=" + hex;
}

std::vector<Aria2Added> Aria2AddAll(const Aria2Endpoint& endpoint, const std::vector<Aria2Task>& tasks,
                                    std::string& error, long timeoutMs) {
  // The agent's refusal without its "refused: ", which the entry's Ok already says.
  static_assert(kHandOffRefused.starts_with("refused: "));
  constexpr std::string_view kRefusedUrl = kHandOffRefused.substr(9);
  error.clear();
  if (tasks.empty()) return {};
  std::vector<Aria2Added> out(tasks.size());
  // A URL that may not be handed off is never sent, whoever the caller.
  std::vector<std::size_t> sent;
  std::vector<std::string> params;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!HandOffAllowed(tasks[i].url)) {
      out[i].Message = kRefusedUrl;
      continue;
    }
    sent.push_back(i);
    params.push_back(Aria2AddUriParams(tasks[i]));
  }
  if (sent.empty()) return out;
  Aria2Reply reply = Multicall(endpoint, "aria2.addUri", params, timeoutMs);
  Collection* list = Entries(reply, sent.size(), error);
  if (!list) return {};
  for (std::size_t k = 0; k < sent.size(); ++k) {
    Aria2Added& entry = out[sent[k]];
    const Value* result = EntryResult(list->Item(static_cast<int32_t>(k + 1)), entry.Message);
    if (!result) continue;
    if (!result->IsText() || result->AsText().empty()) {
      entry.Message = "aria2 gave no GID";
      continue;
    }
    entry.Ok = true;
    entry.Gid = Bounded(result->AsText());
  }
  return out;
}

std::vector<Aria2Status> Aria2StatusAll(const Aria2Endpoint& endpoint, const std::vector<std::string>& gids,
                                        std::string& error, long timeoutMs) {
  error.clear();
  if (gids.empty()) return {};
  static const std::string keys =
      R"(["gid","status","totalLength","completedLength","downloadSpeed","errorCode","errorMessage"])";
  std::vector<std::string> params;
  params.reserve(gids.size());
  for (const std::string& gid : gids) params.push_back(JsonString(gid) + "," + keys);
  Aria2Reply reply = Multicall(endpoint, "aria2.tellStatus", params, timeoutMs);
  Collection* list = Entries(reply, gids.size(), error);
  if (!list) return {};
  std::vector<Aria2Status> out(gids.size());
  for (std::size_t i = 0; i < gids.size(); ++i) {
    Aria2Status& s = out[i];
    s.Gid = gids[i];
    const Value* result = EntryResult(list->Item(static_cast<int32_t>(i + 1)), s.ErrorMessage);
    Dictionary* d = result ? result->AsDictionary() : nullptr;
    if (!d) continue;
    s.Status = StateOf(TextOf(*d, u"status"));
    s.TotalLength = NumberOf(*d, u"totalLength");
    s.CompletedLength = NumberOf(*d, u"completedLength");
    s.DownloadSpeed = NumberOf(*d, u"downloadSpeed");
    s.ErrorCode = TextOf(*d, u"errorCode");
    s.ErrorMessage = TextOf(*d, u"errorMessage");
  }
  return out;
}

std::u16string DescribeDownload(const Aria2Status& status, bool checksumGiven) {
  using S = Aria2Status::State;
  switch (status.Status) {
    case S::Waiting: return u"waiting";
    case S::Paused: return u"paused";
    case S::Removed: return u"removed";
    case S::Complete: return checksumGiven ? u"complete, SHA1 verified" : u"complete";
    case S::Active: {
      std::u16string text = u"active";
      if (status.TotalLength > 0) {
        double share = static_cast<double>(status.CompletedLength) / static_cast<double>(status.TotalLength);
        int percent = static_cast<int>(std::min(share, 1.0) * 100.0);
        text += u' ';
        text += ToUtf16(std::to_string(percent));
        text += u'%';
      }
      text += u' ';
      text += Speed(status.DownloadSpeed);
      return text;
    }
    case S::Error: {
      std::u16string text = u"error: ";
      // aria2 leaves the message empty for some failures; its code then says what happened.
      if (!status.ErrorMessage.empty())
        text += ToUtf16(status.ErrorMessage);
      else if (status.ErrorCode == "32")
        text += u"checksum validation failed (aria2 error 32)";
      else
        text += u"aria2 error " + ToUtf16(status.ErrorCode);
      return text;
    }
    case S::Unknown: break;
  }
  return status.ErrorMessage.empty() ? u"unknown" : u"unknown: " + ToUtf16(status.ErrorMessage);
}

}  // namespace vessa
