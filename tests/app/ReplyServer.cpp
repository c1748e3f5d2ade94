// A loopback HTTP server for end-to-end runs that answers every GET with the bytes of one
// file, as the upload API would answer with them; it prints its port and serves until
// its standard input closes.
//   vessa-reply-server FILE
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vessa-reply-server FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vessa-reply-server: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string body = bytes.str();
  httplib::Server server;
  server.Get(".*",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::thread serving([&] { server.listen_after_bind(); });
  for (char c; std::cin.get(c);) {
  }
  server.stop();
  serving.join();
  return 0;
}
