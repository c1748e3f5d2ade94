// The GDI-shaped drawing layer: edges, blits, pixels, text and colour resolution.
#include <gtest/gtest.h>

#include "forms/Gdi.h"
#include "tests/forms/GdiTestApp.h"

namespace vessa {
namespace {

using namespace vessa::test;

// Checks the drawing functions by painting into small in-memory images and reading the pixels
// back. The drawing tests start from Filled, which gives a context of one flat colour, so a pixel
// that differs afterwards was changed by a later call. Expected edge and system colours are the
// constants that TestApp puts into the application palette, which is why SetUp runs it before each
// test. Text is judged by its measured size, by where ink lands or through the text observer, not
// by the shape of glyphs.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  static DeviceContext Filled(int w, int h, COLORREF color) {
    DeviceContext dc(w, h);
    // Right and bottom are exclusive, so this rectangle covers the whole image.
    RECT all{0, 0, w, h};
    Brush brush{color};
    FillRect(&dc, &all, &brush);
    return dc;
  }
};

// Differs from each of the pinned palette colours, so a pixel that still has it was not drawn.
constexpr COLORREF kBack = RGB(1, 2, 3);

TEST_F(GdiTest, DrawEdgeGivesEachLayerItsColoursForEveryEdgeValue) {
  struct Case {
    unsigned edge;
    COLORREF outerTL, outerBR, innerTL, innerBR;  // kBack: layer not drawn
  };
  // The outer and inner bits pick their colours independently: EDGE_RAISED joins the outer pair of
  // the BDR_RAISEDOUTER row to the inner pair of the BDR_RAISEDINNER row. Setting both bits of one
  // layer gives a pair of its own, such as kShadow with kDark outside.
  const Case cases[] = {
      {0, kBack, kBack, kBack, kBack},
      {BDR_RAISEDOUTER, kLight3D, kDark, kBack, kBack},
      {BDR_SUNKENOUTER, kShadow, kLight, kBack, kBack},
      {BDR_RAISEDOUTER | BDR_SUNKENOUTER, kShadow, kDark, kBack, kBack},
      {BDR_RAISEDINNER, kBack, kBack, kLight, kShadow},
      {EDGE_RAISED, kLight3D, kDark, kLight, kShadow},
      {BDR_SUNKENOUTER | BDR_RAISEDINNER, kShadow, kLight, kLight, kShadow},
      {BDR_SUNKENINNER, kBack, kBack, kDark, kLight3D},
      {BDR_RAISEDOUTER | BDR_SUNKENINNER, kLight3D, kDark, kDark, kLight3D},
      {EDGE_SUNKEN, kShadow, kLight, kDark, kLight3D},
      {BDR_RAISEDINNER | BDR_SUNKENINNER, kBack, kBack, kDark, kShadow},
      {15, kShadow, kDark, kDark, kShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    DeviceContext dc = Filled(8, 6, kBack);
    // On 8 by 6 pixels the outer layer is columns 0 and 7 with rows 0 and 5, and the inner one
    // columns 1 and 6 with rows 1 and 4. That leaves columns 2 to 5 of rows 2 and 3 as the middle.
    RECT r{0, 0, 8, 6};
    ASSERT_TRUE(DrawEdge(&dc, &r, c.edge, BF_RECT));
    // Outer layer: top and left light side, bottom and right dark side.
    EXPECT_EQ(GetPixel(&dc, 0, 0), c.outerTL);
    EXPECT_EQ(GetPixel(&dc, 3, 0), c.outerTL);
    EXPECT_EQ(GetPixel(&dc, 0, 3), c.outerTL);
    EXPECT_EQ(GetPixel(&dc, 3, 5), c.outerBR);
    EXPECT_EQ(GetPixel(&dc, 7, 3), c.outerBR);
    // The top-right and bottom-left corners belong to the dark side.
    EXPECT_EQ(GetPixel(&dc, 7, 0), c.outerBR);
    EXPECT_EQ(GetPixel(&dc, 0, 5), c.outerBR);
    // Inner layer, one pixel in.
    EXPECT_EQ(GetPixel(&dc, 1, 1), c.innerTL);
    EXPECT_EQ(GetPixel(&dc, 3, 1), c.innerTL);
    EXPECT_EQ(GetPixel(&dc, 1, 3), c.innerTL);
    EXPECT_EQ(GetPixel(&dc, 3, 4), c.innerBR);
    EXPECT_EQ(GetPixel(&dc, 6, 2), c.innerBR);
    // The inner top-right corner belongs to the dark side too, like the outer one.
    EXPECT_EQ(GetPixel(&dc, 6, 1), c.innerBR);
    // The middle is never touched.
    EXPECT_EQ(GetPixel(&dc, 3, 2), kBack);
    EXPECT_EQ(GetPixel(&dc, 4, 3), kBack);
  }
}

TEST_F(GdiTest, DrawEdgeDrawsOnlyTheSidesAsked) {
  DeviceContext dc = Filled(6, 6, kBack);
  RECT r{0, 0, 6, 6};
  // Without the left and right flags, columns 0 and 5 must keep the background at mid height. The
  // samples at column 2 stay clear of the corners.
  DrawEdge(&dc, &r, EDGE_RAISED, BF_TOP | BF_BOTTOM);
  EXPECT_EQ(GetPixel(&dc, 2, 0), kLight3D);
  EXPECT_EQ(GetPixel(&dc, 2, 5), kDark);
  EXPECT_EQ(GetPixel(&dc, 0, 2), kBack);
  EXPECT_EQ(GetPixel(&dc, 5, 2), kBack);
}

TEST_F(GdiTest, BitBltCopiesAndClipsAgainstBothImages) {
  DeviceContext src = Filled(4, 4, RGB(10, 20, 30));
  SetPixel(&src, 0, 0, RGB(200, 0, 0));
  DeviceContext dst = Filled(6, 6, kBack);
  // Source reaches past the source's right edge, destination past the top-left.
  ASSERT_TRUE(BitBlt(&dst, -1, -1, 6, 3, &src, 0, 0, SRCCOPY));
  // Destination (x, y) takes source (x + 1, y + 1) here, so columns 0 to 2 get source columns 1 to
  // 3, and rows 0 and 1 get source rows 1 and 2.
  EXPECT_EQ(GetPixel(&dst, 0, 0), RGB(10, 20, 30));  // source (1, 1)
  EXPECT_EQ(GetPixel(&dst, 2, 1), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(&dst, 3, 0), kBack);  // source column 4 does not exist
  EXPECT_EQ(GetPixel(&dst, 0, 2), kBack);  // only 3 rows asked
  // Negative source origin: the part before the image copies nothing.
  ASSERT_TRUE(BitBlt(&dst, 2, 2, 3, 3, &src, -1, -1, SRCCOPY));
  EXPECT_EQ(GetPixel(&dst, 2, 2), kBack);
  // One step in from the origin (2, 2), so it reads source (0, 0), the red pixel set above.
  EXPECT_EQ(GetPixel(&dst, 3, 3), RGB(200, 0, 0));
  // Only SRCCOPY is supported.
  EXPECT_FALSE(BitBlt(&dst, 0, 0, 1, 1, &src, 0, 0, 0x00EE0086u));
}

// Source and destination overlap, shifted right by one. Copying in place from left to right would
// read pixels already overwritten and spread RGB(1, 0, 0) over all three.
TEST_F(GdiTest, BitBltWithinOneImageReadsTheSourceAsItWas) {
  DeviceContext dc = Filled(6, 1, kBack);
  for (int x = 0; x < 3; ++x) SetPixel(&dc, x, 0, RGB(x + 1, 0, 0));
  BitBlt(&dc, 1, 0, 3, 1, &dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(&dc, 1, 0), RGB(1, 0, 0));
  EXPECT_EQ(GetPixel(&dc, 2, 0), RGB(2, 0, 0));
  EXPECT_EQ(GetPixel(&dc, 3, 0), RGB(3, 0, 0));
}

TEST_F(GdiTest, PixelsOutsideTheImageAreInvalidAndUnchanged) {
  DeviceContext dc = Filled(2, 2, kBack);
  // Each point lies one step outside a different side: left, top, right, bottom. SetPixel returns
  // the colour it wrote, so CLR_INVALID means nothing was written.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
    EXPECT_EQ(GetPixel(&dc, x, y), CLR_INVALID);
    EXPECT_EQ(SetPixel(&dc, x, y, RGB(9, 9, 9)), CLR_INVALID);
  }
  EXPECT_EQ(SetPixel(&dc, 1, 1, RGB(9, 8, 7)), RGB(9, 8, 7));
  EXPECT_EQ(GetPixel(&dc, 1, 1), RGB(9, 8, 7));
  // An unresolved colour (-1) writes its RGB part.
  EXPECT_EQ(SetPixel(&dc, 0, 0, CLR_INVALID), RGB(255, 255, 255));
}

TEST_F(GdiTest, OleTranslateColorResolvesRgbAndSystemColours) {
  struct Case {
    std::uint32_t color;
    HRESULT result;
    COLORREF rgb;
  };
  // The top byte selects the form: 0x00 and 0x02 carry RGB, 0x80 a system colour index, and 0x01
  // is refused. Bits above the index must be zero: 0x80000012 resolves to kText, but 0x80000112
  // fails although its low byte is the same.
  const Case cases[] = {
      {0x00123456u, S_OK, 0x123456u}, {0x8000000Fu, S_OK, kFace},     {0x80000010u, S_OK, kShadow},
      {0x80000012u, S_OK, kText},     {0x80000014u, S_OK, kLight},    {0x02123456u, S_OK, 0x123456u},
      {0x80000019u, E_INVALIDARG, 0}, {0x8000001Fu, E_INVALIDARG, 0}, {0x800000FFu, E_INVALIDARG, 0},
      {0x80000112u, E_INVALIDARG, 0}, {0x01000005u, E_INVALIDARG, 0}, {0xFFFFFFFFu, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    COLORREF out = 0xDEADu;
    EXPECT_EQ(OleTranslateColor(static_cast<OLE_COLOR>(c.color), nullptr, &out), c.result);
    // The output is compared only on success, so its value after a failure is left open.
    if (c.result == S_OK) {
      EXPECT_EQ(out, c.rgb);
    }
  }
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE)->color, kFace);
  // Index 25 is 0x19, the same one that OleTranslateColor refuses above; here the failure is a
  // null pointer.
  EXPECT_EQ(GetSysColorBrush(25), nullptr);
}

// Adding one half and truncating would turn 4.5 into 5. Ties go to the even neighbour instead, so
// 4.5 gives 4 and 5.5 gives 6, while 2.51 is no tie and rounds up to 3.
TEST_F(GdiTest, CIntRoundsHalvesToEven) {
  const std::pair<double, int> cases[] = {{4.5, 4},  {5.5, 6},  {-0.5, 0}, {-1.5, -2},
                                          {2.49, 2}, {2.51, 3}, {7, 7}};
  for (auto [value, expected] : cases) EXPECT_EQ(CInt(value), expected) << value;
}

TEST_F(GdiTest, DrawTextMeasuresWithCalcRectAndDrawsNothing) {
  DeviceContext dc = Filled(40, 20, kBack);
  const QImage before = dc.Image();
  // Starts empty, so the size found afterwards comes from the measuring alone. With the top at 0,
  // the bottom equals the returned height.
  RECT r{0, 0, 0, 0};
  const int height = DrawText(&dc, u"Read", &r, DT_CALCRECT);
  EXPECT_GT(r.right, 0);
  EXPECT_EQ(r.bottom, height);
  EXPECT_GT(height, 0);
  EXPECT_EQ(dc.Image(), before);
  RECT wider{0, 0, 0, 0};
  DrawText(&dc, u"Read it", &wider, DT_CALCRECT);
  EXPECT_GT(wider.right, r.right);
}

TEST_F(GdiTest, DrawTextStaysInsideItsRectangle) {
  DeviceContext dc = Filled(60, 30, kBack);
  SetTextColor(&dc, RGB(0, 0, 0));
  RECT box{10, 5, 30, 25};
  // The text is far too wide for the 20 by 20 box, and centring would push it out on both sides if
  // it were not clipped.
  DrawText(&dc, u"WWWWWWWWWW WWWWWWW", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Guards against passing for the wrong reason: a call that drew nothing would also leave the
  // outside clean.
  bool inked = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      if (GetPixel(&dc, x, y) != kBack) {
        EXPECT_TRUE(inside) << x << "," << y;
        inked = true;
      }
    }
  EXPECT_TRUE(inked);
}

TEST_F(GdiTest, WordEllipsisShortensAtAWord) {
  DeviceContext dc = Filled(200, 20, kBack);
  RECT fit{0, 0, 0, 0};
  // The box width is measured from the expected result, not given in pixels, so the test does not
  // depend on the metrics of one font.
  DrawText(&dc, u"alpha beta...", &fit, DT_CALCRECT);
  std::vector<TextOp> ops;
  // Set after the measuring call, so ops holds just the two drawing calls. Each entry has the text
  // asked for and the text shown.
  dc.SetTextObserver([&](const TextOp& op) { ops.push_back(op); });
  RECT box{0, 0, fit.right, 20};
  DrawText(&dc, u"alpha beta gamma", &box, DT_WORD_ELLIPSIS | DT_SINGLELINE);
  RECT roomy{0, 0, 200, 20};
  DrawText(&dc, u"alpha beta gamma", &roomy, DT_WORD_ELLIPSIS | DT_SINGLELINE);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].text, u"alpha beta gamma");
  EXPECT_EQ(ops[0].shown, u"alpha beta...");
  EXPECT_EQ(ops[1].shown, u"alpha beta gamma");
  EXPECT_EQ(ops[0].rect, box);
}

TEST_F(GdiTest, OutlineInvertsTheDashDotDotPixelsOfThePerimeterOnce) {
  DeviceContext dc = Filled(10, 5, kFace);
  // The corners are inclusive and may come bottom first: (0, 4) to (9, 0) spans the whole 10 by 5
  // image. A corner pixel visited twice would be inverted back, so each perimeter pixel must be
  // visited once.
  dc.DrawOutlineDashDotDotInvert(0, 4, 9, 0);
  const COLORREF inverted = RGB(255 - 192, 255 - 192, 255 - 192);
  // The perimeter has 2 * 10 + 2 * 5 - 4 = 26 pixels. The first 14 give 8 inverted ones and the
  // remaining 12 give 8 more, because the pattern ends in a gap, so 16 are expected.
  int count = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool border = x == 0 || y == 0 || x == 9 || y == 4;
      const COLORREF c = GetPixel(&dc, x, y);
      if (!border) {
        EXPECT_EQ(c, kFace);
      }
      if (c == inverted)
        ++count;
      else
        EXPECT_EQ(c, kFace);
    }
  // 26 perimeter pixels, 8 of every 14 under the pen.
  EXPECT_EQ(count, 16);
  EXPECT_EQ(GetPixel(&dc, 0, 0), inverted);  // the pattern starts with a dash
  EXPECT_EQ(GetPixel(&dc, 6, 0), kFace);     // then a gap
  // Drawing it again restores the image.
  dc.DrawOutlineDashDotDotInvert(0, 4, 9, 0);
  EXPECT_EQ(GetPixel(&dc, 0, 0), kFace);
}

}  // namespace
}  // namespace vessa
