// GoldButton costs: the mask step on a 256x256 picture and one full paint of a
// 101x21 button (skinned and plain), on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "controls/GoldButton.h"

namespace {

using namespace vessa;

// Measures two costs of a GoldButton without a screen. BenchButton makes the base's mask step,
// paint routine and picture reachable, so the loops call them directly instead of going through
// events. Button builds a configured control, and DrawLooks is the loop shared by the skinned and
// plain paint benchmarks. main must create the QApplication before any benchmark runs, since the
// buttons are built inside them.
class BenchButton : public GoldButton {
 public:
  using GoldButton::ApplyMask;
  using GoldButton::DrawButton;
  using GoldButton::pBtnPic;
};

PicturePtr Skin() {
  QImage skin(82, 115, QImage::Format_RGB32);
  // Red climbs from 200 to 222 and restarts every 23 rows, giving five equal bands in 115 rows;
  // green climbs from 160 to 200 across.
  for (int y = 0; y < skin.height(); ++y)
    for (int x = 0; x < skin.width(); ++x) skin.setPixel(x, y, qRgb(200 + (y % 23), 160 + x / 2, 60));
  return StdPicture::FromImage(skin);
}

std::unique_ptr<BenchButton> Button(int w, int h, const char* entries) {
  auto b = std::make_unique<BenchButton>();
  b->setObjectName("cmdGetURL");
  b->resize(w, h);
  // Entries are "name = value" lines. std::get throws if FromText returned something other than a
  // PropertyBag.
  b->ReadProperties(std::get<PropertyBag>(PropertyBag::FromText(entries)));
  return b;
}

void BM_ApplyMask256(benchmark::State& state) {
  // Every other pixel has the mask colour, so half the pixels are rewritten.
  QImage image(256, 256, QImage::Format_RGB32);
  // A checkerboard: (0,0) keeps its own colour, (1,0) gets the mask colour. The kept pixels have
  // no blue, so none can match the mask by chance.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 255) : qRgb(x, y, 0));
  // 0xFF00FF reads the same with red or blue first, so it matches the picture's qRgb(255, 0, 255)
  // in either byte order.
  auto b = Button(101, 21, "usemaskcolor = True\nmaskcolor = 0xFF00FF\npicturebackcolor = 0x8000000F");
  b->SetPicture(StdPicture::FromImage(image));
  for (auto _ : state) {
    b->ApplyMask(b->pBtnPic);
    benchmark::DoNotOptimize(b->pBtnPic.Image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * 257 * 257);
}
BENCHMARK(BM_ApplyMask256)->Unit(benchmark::kMicrosecond);

// state.range(0): 0 up, 1 hover, 2 pressed.
void DrawLooks(benchmark::State& state, BenchButton& b) {
  // At most one of the two is true; argument 0 leaves both false.
  const bool hover = state.range(0) == 1, down = state.range(0) == 2;
  for (auto _ : state) {
    b.DrawButton(down, hover);
    benchmark::DoNotOptimize(b.SurfaceImage().constBits());
  }
}

void BM_DrawButtonSkinned101x21(benchmark::State& state) {
  auto b = Button(101, 21, "caption = \"Read\"\nalignment = 2\nstyle = 1\nonhover = 5");
  b->SetSkinPicture(Skin());
  DrawLooks(state, *b);
}
BENCHMARK(BM_DrawButtonSkinned101x21)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DrawButtonPlain101x21(benchmark::State& state) {
  auto b = Button(101, 21, "caption = \"Read\"\nalignment = 2\nonhover = 5");
  DrawLooks(state, *b);
}
BENCHMARK(BM_DrawButtonPlain101x21)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. It must precede QApplication,
  // which reads the variable when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication takes its own options out of argc and argv, leaving the rest for the benchmark
  // library.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
