// GoldButton and the drawing layer at device pixel ratio 2 (QT_SCALE_FACTOR=2), and the
// ratio-independent cases again at 1.5: edges one device pixel wide, the caption drawn at the device
// resolution, skins scaled smoothly, and the widget showing its surface without scaling it.
#include <gtest/gtest.h>

#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <vector>

#include "tests/controls/ButtonTestSupport.h"

namespace vessa::test {
namespace {

QRgb Device(const ProbeButton& b, int x, int y) {
  return b.SurfaceImage().pixel(x, y) | 0xFF000000u;
}
QRgb Rgb(COLORREF c) {
  return Q(c).rgb();
}

// Whether any 2x2 block of device pixels inside the rectangle holds more than one colour:
// a surface painted at 1x and scaled up has none.
bool FinerThanLogicalPixels(const QImage& image, QRect logical) {
  for (int y = logical.top(); y <= logical.bottom(); ++y)
    for (int x = logical.left(); x <= logical.right(); ++x) {
      const QRgb a = image.pixel(2 * x, 2 * y);
      if (image.pixel(2 * x + 1, 2 * y) != a || image.pixel(2 * x, 2 * y + 1) != a ||
          image.pixel(2 * x + 1, 2 * y + 1) != a)
        return true;
    }
  return false;
}

TEST(GoldButtonHiDpiTest, TheScreenIsAtRatioTwo) {
  // ctest runs these cases with QT_SCALE_FACTOR=2.
  ASSERT_STREQ(std::getenv("QT_SCALE_FACTOR"), "2");
  auto b = LoadButton(60, 21);
  ASSERT_EQ(b->devicePixelRatioF(), 2.0);
  EXPECT_EQ(b->SurfaceImage().size(), QSize(120, 42));
  EXPECT_EQ(b->hDC()->Width(), 60);
  EXPECT_EQ(b->hDC()->Height(), 21);
}

TEST(GoldButtonHiDpiTest, EdgeLayersAreOneDevicePixelWide) {
  auto b = LoadButton(60, 21, "caption = \"\"\nonup = 5");
  b->Redraw();
  const int W = 120, H = 42;
  // Raised: outer 3D light / dark shadow on the border, inner highlight / shadow one device
  // pixel inside, then the face.
  struct Case {
    int x, y;
    COLORREF color;
  } cases[] = {
      {30, 0, kLight3D},  {30, 1, kLight},    {30, 2, kFace},       {0, 20, kLight3D},
      {1, 20, kLight},    {2, 20, kFace},     {30, H - 1, kDark},   {30, H - 2, kShadow},
      {30, H - 3, kFace}, {W - 1, 20, kDark}, {W - 2, 20, kShadow}, {W - 3, 20, kFace},
  };
  for (const Case& c : cases) EXPECT_EQ(Device(*b, c.x, c.y), Rgb(c.color)) << c.x << "," << c.y;
  // The logical view reads the logical pixel's top-left device pixel.
  EXPECT_EQ(Pixel(*b, 10, 0), kLight3D);
  EXPECT_EQ(Pixel(*b, 10, 1), kFace);
}

TEST(GoldButtonHiDpiTest, TheCaptionIsDrawnAtTheDeviceResolution) {
  auto b = LoadButton(60, 21, "caption = \"Wg\"");
  b->Redraw();
  QImage image = b->SurfaceImage().convertToFormat(QImage::Format_RGB32);
  std::set<QRgb> colours;
  for (int y = 6; y < 36; ++y)
    for (int x = 10; x < 110; ++x) colours.insert(image.pixel(x, y) | 0xFF000000u);
  EXPECT_TRUE(colours.count(Rgb(kText)) || colours.size() > 2) << "no caption drawn";
  EXPECT_TRUE(FinerThanLogicalPixels(image, QRect(4, 2, 52, 17)));
  // The widget shows its surface one to one.
  QImage shown = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), image.size());
  EXPECT_EQ(shown, image);
}

TEST(GoldButtonHiDpiTest, SkinsAreScaledSmoothlyWithoutBleeding) {
  // A skin whose face tiles are columns alternating black and white; everything else grey.
  QImage skin(82, 115, QImage::Format_RGB32);
  skin.fill(QColor(128, 128, 128));
  for (int n = 0; n < 5; ++n)
    for (int y = 2; y < 21; ++y)
      for (int x = 3; x < 22; ++x) skin.setPixel(x, 23 * n + y, ((x - 3) % 2) ? 0xFFFFFFFFu : 0xFF000000u);
  auto b = LoadButton(60, 21, "caption = \"\"\nstyle = 1\nonup = 0\nondown = 10");
  b->SetSkinPicture(StdPicture::FromImage(skin));
  b->Redraw();
  std::set<int> greys;
  for (int x = 6; x < 40; ++x) greys.insert(qRed(Device(*b, x, 12)));
  // Smoothing gives values between black and white; a plain doubling only 0 and 255.
  bool between = false;
  for (int g : greys) between |= g > 20 && g < 235;
  EXPECT_TRUE(between);
  // The frame's tiles, copied alone, take no colour from the face beside them.
  EXPECT_EQ(Device(*b, 40, 0), 0xFF808080u);
  EXPECT_EQ(Device(*b, 40, 3), 0xFF808080u);
}

// At the screen's ratio, 2 or (run a second time) 1.5, the surface holds the logical size
// in device pixels rounded to the nearest, and the edges stand on its outermost pixels.
// A surface made at another ratio (the window moved to another screen) is painted anew
// at the screen's on the next paint.
TEST(GoldButtonHiDpiScreenTest, TheSurfaceFollowsTheScreensRatioRoundingDevicePixels) {
  struct Case {
    double ratio;
    QSize device;
  } cases[] = {{2, {122, 42}}, {1.5, {92, 32}}};  // 61 x 21 logical pixels
  auto b = LoadButton(61, 21, "caption = \"\"\nonup = 5");
  const Case* c = std::find_if(std::begin(cases), std::end(cases),
                               [&](const Case& k) { return k.ratio == b->devicePixelRatioF(); });
  ASSERT_NE(c, std::end(cases)) << "ratio " << b->devicePixelRatioF();
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "painted after a change of ratio" : "first painted");
    if (moved) {
      b->hDC()->Resize(61, 21, 1);
      ASSERT_EQ(b->SurfaceImage().size(), QSize(61, 21));
      b->grab();
    } else {
      b->Redraw();
    }
    ASSERT_EQ(b->SurfaceImage().size(), c->device);
    const int W = c->device.width(), H = c->device.height();
    EXPECT_EQ(Device(*b, W / 2, 0), Rgb(kLight3D));
    EXPECT_EQ(Device(*b, 0, H / 2), Rgb(kLight3D));
    EXPECT_EQ(Device(*b, W / 2, H - 1), Rgb(kDark));
    EXPECT_EQ(Device(*b, W - 1, H / 2), Rgb(kDark));
    EXPECT_EQ(Device(*b, W / 2, H / 2), Rgb(kFace));
  }
}

// Logical pixels cover the device pixels from their rounded start to the rounded start
// of the next, at whole and fractional scales.
TEST(GoldButtonHiDpiTest, DeviceContextRoundsLogicalPixelsToDevicePixels) {
  struct Case {
    double scale;
    QSize size;                       // of a 10 x 7 context
    QPoint firstRed, lastRed;         // of the logical rectangle (1, 1)-(3, 2)
    std::vector<QPoint> blackAround;  // just outside it
  } cases[] = {
      {1.25, {13, 9}, {1, 1}, {3, 2}, {{0, 1}, {4, 1}, {1, 0}, {1, 3}}},
      {1.5, {15, 11}, {2, 2}, {4, 2}, {{1, 2}, {5, 2}, {2, 1}, {2, 3}}},
      {2, {20, 14}, {2, 2}, {5, 3}, {{1, 2}, {6, 2}, {2, 1}, {2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    DeviceContext dc(10, 7, c.scale);
    EXPECT_EQ(dc.Image().size(), c.size);
    RECT r{1, 1, 3, 2};
    Brush red{RGB(255, 0, 0)};
    FillRect(&dc, &r, &red);
    EXPECT_EQ(dc.Image().pixel(c.firstRed), 0xFFFF0000u);
    EXPECT_EQ(dc.Image().pixel(c.lastRed), 0xFFFF0000u);
    for (QPoint p : c.blackAround) EXPECT_EQ(dc.Image().pixel(p), 0xFF000000u) << p.x() << "," << p.y();
    // The last logical pixel reaches the image's last device pixel.
    SetPixel(&dc, 9, 6, RGB(0, 0, 255));
    EXPECT_EQ(dc.Image().pixel(c.size.width() - 1, c.size.height() - 1), 0xFF0000FFu);
    EXPECT_EQ(GetPixel(&dc, 9, 6), RGB(0, 0, 255));
  }
}

TEST(GoldButtonHiDpiTest, DeviceContextMapsLogicalPixelsToDeviceBlocks) {
  DeviceContext dc(10, 6, 2);
  EXPECT_EQ(dc.Image().size(), QSize(20, 12));
  RECT r{1, 1, 3, 2};
  Brush red{RGB(255, 0, 0)};
  FillRect(&dc, &r, &red);
  EXPECT_EQ(dc.Image().pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(dc.Image().pixel(5, 3), 0xFFFF0000u);
  EXPECT_EQ(dc.Image().pixel(6, 2), 0xFF000000u);
  EXPECT_EQ(dc.Image().pixel(2, 4), 0xFF000000u);
  SetPixel(&dc, 9, 5, RGB(0, 0, 255));
  for (QPoint p : {QPoint(18, 10), QPoint(19, 10), QPoint(18, 11), QPoint(19, 11)})
    EXPECT_EQ(dc.Image().pixel(p), 0xFF0000FFu);
  EXPECT_EQ(GetPixel(&dc, 9, 5), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(&dc, 10, 5), CLR_INVALID);

  // Between contexts of one scale a copy is exact; the block is clipped in logical pixels.
  DeviceContext other(4, 4, 2);
  EXPECT_TRUE(BitBlt(&other, 0, 0, 4, 4, &dc, 8, 4, SRCCOPY));
  EXPECT_EQ(other.Image().pixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(other.Image().pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(other.Image().pixel(4, 4), 0xFF000000u);  // beyond the source: unchanged
}

}  // namespace
}  // namespace vessa::test
