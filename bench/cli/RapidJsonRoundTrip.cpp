// The peer of "vessa-cli json --compact FILE": parses the file (standard input when
// none) with RapidJSON and writes it back compact, one line, doing the same work:
// doubles read to full precision, output ASCII with \uXXXX escapes.
#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>

#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* file = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
  if (!file) {
    std::perror(argv[1]);
    return 2;
  }
  char in[65536], out[65536];
  rapidjson::FileReadStream input(file, in, sizeof in);
  rapidjson::Document document;
  if (document.ParseStream<rapidjson::kParseFullPrecisionFlag>(input).HasParseError()) {
    std::fputs("parse error\n", stderr);
    return 1;
  }
  rapidjson::FileWriteStream output(stdout, out, sizeof out);
  rapidjson::Writer<rapidjson::FileWriteStream, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(output);
  document.Accept(writer);
  output.Put('\n');
  output.Flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
