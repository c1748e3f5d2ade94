// URL parts as the settings take a download manager's address apart: the same cases on
// each system's parser.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/internet/Url.h"

namespace vessa {
namespace {

using Part = std::optional<std::string>;

TEST(Url, SplitsTheAddressesOfADownloadManager) {
  struct Case {
    const char* url;
    Part scheme, user, password, host, port, path, query;
  } cases[] = {
      {"http://token:s%40c%3Aret@127.0.0.1:6800/jsonrpc", "http", "token", "s@c:ret", "127.0.0.1", "6800",
       "/jsonrpc", std::nullopt},
      {"https://example.com", "https", std::nullopt, std::nullopt, "example.com", "443", "/", std::nullopt},
      {"http://[::1]:6800/a/b?x=1&y=2#frag", "http", std::nullopt, std::nullopt, "[::1]", "6800", "/a/b",
       "x=1&y=2"},
      {"http://token:@h:1/", "http", "token", "", "h", "1", "/", std::nullopt},
      {"http://h/?", "http", std::nullopt, std::nullopt, "h", "80", "/", ""},
  };
  for (const Case& c : cases) {
    UrlParts p;
    ASSERT_EQ(SplitUrl(c.url, p), UrlError::None) << c.url;
    EXPECT_EQ(p.Scheme, c.scheme) << c.url;
    EXPECT_EQ(p.User, c.user) << c.url;
    EXPECT_EQ(p.Password, c.password) << c.url;
    EXPECT_EQ(p.Host, c.host) << c.url;
    EXPECT_EQ(p.Port, c.port) << c.url;
    EXPECT_EQ(p.Path, c.path) << c.url;
    EXPECT_EQ(p.Query, c.query) << c.url;
  }
}

TEST(Url, RefusesBadPortsAndTextThatIsNoUrl) {
  struct Case {
    const char* url;
    UrlError error;
  } cases[] = {
      {"http://h:70000/jsonrpc", UrlError::BadPort},
      {"http://h:65536", UrlError::BadPort},
      {"http://h:12a/", UrlError::BadPort},
      {"localhost:6800/jsonrpc", UrlError::NotUrl},
      {"not a url", UrlError::NotUrl},
  };
  for (const Case& c : cases) {
    UrlParts p;
    EXPECT_EQ(SplitUrl(c.url, p), c.error) << c.url;
  }
}

}  // namespace
}  // namespace vessa
