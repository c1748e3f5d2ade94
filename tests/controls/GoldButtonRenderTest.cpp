// GoldButton painting, read back pixel by pixel with a pinned palette: edges, skin slices,
// caption rectangles, picture placement, the disabled emboss, the mask step, the outline.
#include <gtest/gtest.h>

#include "tests/controls/ButtonTestSupport.h"

namespace vessa {
namespace {

using namespace vessa::test;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kPic = RGB(0, 200, 0);
// Flags shared by the enabled captions; the alignment flag is added to them. DT_LEFT is 0, so a
// left-aligned caption carries exactly this value.
constexpr unsigned kFormat = DT_VCENTER | DT_WORD_ELLIPSIS | DT_SINGLELINE;

enum class Look { Up, Hover, Pressed };

// Puts the button into a look the way the mouse would.
void Show(ProbeButton& b, Look look) {
  // The centre keeps the pointer clear of the borders. Up merely repaints: it neither releases a
  // press nor moves the pointer away, so it has to come before Hover or Pressed on the same
  // button.
  const float cx = b.width() / 2.0f, cy = b.height() / 2.0f;
  if (look == Look::Hover) MoveTo(b, cx, cy);
  if (look == Look::Pressed) Press(b, cx, cy);
  if (look == Look::Up) b.Redraw();
}

// Top row of the picture colour in column x, -1 when none.
int PictureTop(ProbeButton& b, int x) {
  // Looks at one column, so x must lie inside the picture for the result to mean anything.
  for (int y = 0; y < b.height(); ++y)
    if (Pixel(b, x, y) == kPic) return y;
  return -1;
}

// Goes column by column, so the first hit is the leftmost one whatever its height; -1 means the
// colour does not occur.
int PictureLeft(ProbeButton& b) {
  for (int x = 0; x < b.width(); ++x)
    for (int y = 0; y < b.height(); ++y)
      if (Pixel(b, x, y) == kPic) return x;
  return -1;
}

int TextWidth(ProbeButton& b, std::u16string_view text) {
  // One pixel is enough, since DT_CALCRECT measures without drawing. The rectangle starts at 0,
  // which makes its right edge the text width.
  DeviceContext dc(1, 1);
  dc.SetFont(b.Font()->ToQFont());
  RECT r{0, 0, 0, 0};
  DrawText(&dc, text, &r, DT_CALCRECT);
  return r.right;
}

TEST(GoldButtonRender, NewPlainButtonShowsItsThreeLooks) {
  TestApp();
  ProbeButton b;
  b.setObjectName("cmdGetURL");
  b.InitProperties();
  // There are 1440 twips to the inch, so 15 to a pixel here: 1075 / 15 = 71.67 gives 72, and 375 /
  // 15 gives 25.
  ASSERT_EQ(b.width(), 72);  // 1075 by 375 twips at 96 dots per inch
  ASSERT_EQ(b.height(), 25);
  const int W = 72, H = 25;
  TextRecorder text(b);

  b.Redraw();  // thin raised edge: the inner layer only
  // The outermost row keeps the face colour in this look; the light and shadow lines lie one pixel
  // further in.
  EXPECT_EQ(Pixel(b, 10, 0), kFace);
  EXPECT_EQ(Pixel(b, 10, 1), kLight);
  EXPECT_EQ(Pixel(b, 1, 10), kLight);
  EXPECT_EQ(Pixel(b, 10, H - 2), kShadow);
  EXPECT_EQ(Pixel(b, W - 2, 10), kShadow);
  EXPECT_EQ(Pixel(b, W - 1, 10), kFace);
  ASSERT_EQ(text.ops.size(), 1u);
  EXPECT_EQ(text.ops[0].text, u"cmdGetURL");
  EXPECT_EQ(text.ops[0].color, kText);
  EXPECT_EQ(text.ops[0].rect, (RECT{4, 1, W - 4, H - 1}));
  EXPECT_EQ(text.ops[0].format, kFormat | DT_CENTER);

  Show(b, Look::Hover);  // raised edge, blue caption
  // Both layers are drawn now: light outside at row 0 and inside at row 1, dark outside at the
  // bottom. The caption rectangle stays as in the up look.
  EXPECT_EQ(Pixel(b, 10, 0), kLight3D);
  EXPECT_EQ(Pixel(b, 10, 1), kLight);
  EXPECT_EQ(Pixel(b, 10, H - 1), kDark);
  EXPECT_EQ(Pixel(b, 10, H - 2), kShadow);
  EXPECT_EQ(text.ops.back().color, kBlue);
  EXPECT_EQ(text.ops.back().rect, (RECT{4, 1, W - 4, H - 1}));

  Show(b, Look::Pressed);  // sunken edge, blue caption one pixel down and right
  EXPECT_EQ(Pixel(b, 10, 0), kShadow);
  EXPECT_EQ(Pixel(b, 10, 1), kDark);
  EXPECT_EQ(Pixel(b, 10, H - 1), kLight);
  EXPECT_EQ(Pixel(b, 10, H - 2), kLight3D);
  EXPECT_EQ(text.ops.back().color, kBlue);
  // Top, bottom and right each grow by one, while the left edge stays at 4 because there is no
  // picture.
  EXPECT_EQ(text.ops.back().rect, (RECT{4, 2, W - 3, H}));
}

// With a picture the caption starts at its width plus 7, so 16 + 7 = 23, and at 24 when pressed.
// Without one it starts at 4 in both looks. The right edge goes from 97 to 98. Alignment 9 lies
// outside 0 to 2 and is treated as left.
TEST(GoldButtonRender, CaptionRectangleFollowsPictureAlignmentAndPress) {
  struct Case {
    int alignment;
    bool picture;
    RECT up, pressed;
    unsigned flag;
  };
  const int W = 101, H = 21;
  const Case cases[] = {
      {0, false, {4, 1, W - 4, H - 1}, {4, 2, W - 3, H}, DT_LEFT},
      {1, false, {4, 1, W - 4, H - 1}, {4, 2, W - 3, H}, DT_RIGHT},
      {2, true, {23, 1, W - 4, H - 1}, {24, 2, W - 3, H}, DT_CENTER},
      {0, true, {23, 1, W - 4, H - 1}, {24, 2, W - 3, H}, DT_LEFT},
      {9, false, {4, 1, W - 4, H - 1}, {4, 2, W - 3, H}, DT_LEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    auto b = LoadButton(W, H, "caption = \"Go\"\nalignment = " + std::to_string(c.alignment));
    if (c.picture) b->SetPicture(SolidPicture(16, 16, kPic));
    // Attached after SetPicture, whose own repaint would otherwise add a caption and break the
    // count of two.
    TextRecorder text(*b);
    Show(*b, Look::Up);
    Show(*b, Look::Pressed);
    ASSERT_EQ(text.ops.size(), 2u);
    EXPECT_EQ(text.ops[0].rect, c.up);
    EXPECT_EQ(text.ops[1].rect, c.pressed);
    EXPECT_EQ(text.ops[0].format, kFormat | c.flag);
  }
}

// The settings map to slices as 0 to 0, 4 to 1, 2 to 2, 5 to 3 and 10 to 4. In the up look the
// face follows OnDown and the frame follows OnUp, so OnUp 5 with OnDown 2 gives face 2 and frame
// 3. Hover takes both from OnHover and pressed takes both from OnDown. A value that does not
// belong to the look's setting, such as OnDown 5, draws no slice.
TEST(GoldButtonRender, SkinSlicesFollowOnDownForTheFaceAndTheLookForTheFrame) {
  struct Case {
    Look look;
    int onUp, onDown, onHover;
    int face, frame;  // slices, -1 for none
  };
  const Case cases[] = {
      {Look::Up, 4, 10, 5, 4, 1},       {Look::Up, 5, 2, 5, 2, 3},        {Look::Up, 0, 10, 5, 4, 0},
      {Look::Hover, 4, 10, 5, 3, 3},    {Look::Hover, 4, 10, 0, 0, 0},    {Look::Hover, 4, 2, 4, 1, 1},
      {Look::Pressed, 4, 10, 5, 4, 4},  {Look::Pressed, 4, 2, 5, 2, 2},   {Look::Up, 3, 7, 5, -1, -1},
      {Look::Pressed, 4, 5, 5, -1, -1}, {Look::Hover, 4, 10, 10, -1, -1},
  };
  const int W = 101, H = 21;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.look) << " up " << c.onUp << " down " << c.onDown
                                      << " hover " << c.onHover);
    auto b = LoadButton(W, H,
                        "caption = \"\"\nstyle = 1\nonup = " + std::to_string(c.onUp) + "\nondown = " +
                            std::to_string(c.onDown) + "\nonhover = " + std::to_string(c.onHover));
    b->SetSkinPicture(TestSkin());
    Show(*b, c.look);
    EXPECT_EQ(Pixel(*b, 10, 10), c.face < 0 ? kFace : SkinColor(c.face, kFaceTile));
    // The last face pixel before the two-pixel border, at (98, 18); together with (10, 10) it
    // shows that the tile is repeated across the whole inside.
    EXPECT_EQ(Pixel(*b, W - 3, H - 3), c.face < 0 ? kFace : SkinColor(c.face, kFaceTile));
    // Without a frame slice the border shows the plain fill, and the slice index -1 must not reach
    // SkinColor.
    if (c.frame < 0) {
      EXPECT_EQ(Pixel(*b, 10, 0), kFace);
      EXPECT_EQ(Pixel(*b, 0, 0), kFace);
      continue;
    }
    const int f = c.frame;
    EXPECT_EQ(Pixel(*b, 10, 0), SkinColor(f, kTopEdge));
    // The top edge is two pixels high and runs up to x = 98; the right corner begins at W - 2 =
    // 99.
    EXPECT_EQ(Pixel(*b, W - 3, 1), SkinColor(f, kTopEdge));
    EXPECT_EQ(Pixel(*b, 10, H - 1), SkinColor(f, kBottomEdge));
    EXPECT_EQ(Pixel(*b, 0, 10), SkinColor(f, kLeftEdge));
    EXPECT_EQ(Pixel(*b, W - 1, 10), SkinColor(f, kRightEdge));
    EXPECT_EQ(Pixel(*b, 1, 1), SkinColor(f, kCornerTL));
    EXPECT_EQ(Pixel(*b, W - 2, 0), SkinColor(f, kCornerTR));
    EXPECT_EQ(Pixel(*b, 0, H - 1), SkinColor(f, kCornerBL));
    EXPECT_EQ(Pixel(*b, W - 1, H - 1), SkinColor(f, kCornerBR));
  }
}

TEST(GoldButtonRender, StylesWithoutSkinOrOutsideTheSetDrawAsTheySay) {
  auto normal = LoadButton(60, 20, "caption = \"A\"");
  auto skinless = LoadButton(60, 20, "caption = \"A\"\nstyle = 1");
  // Style 1 without a skin picture must give the same image as the default style, pixel for pixel.
  EXPECT_EQ(normal->SurfaceImage(), skinless->SurfaceImage());
  // Style 2: fill, caption and picture, no edge.
  auto other = LoadButton(60, 20, "caption = \"\"\nstyle = 2");
  other->SetPicture(SolidPicture(8, 8, kPic));
  EXPECT_EQ(Pixel(*other, 30, 0), kFace);
  EXPECT_EQ(Pixel(*other, 30, 1), kFace);
  EXPECT_EQ(Pixel(*other, 59, 19), kFace);
  // The picture's top left pixel: (20 - 8) / 2 + 0.5 = 6.5, which rounds to the even 6.
  EXPECT_EQ(Pixel(*other, 4, 6), kPic);
}

// The top is (H - 16) / 2 + 0.5, plus 1 when pressed, rounded with halves going to the even
// number. At H = 24 that is 4.5 to 4 and 5.5 to 6, a jump of two pixels; at H = 25 it is 5 and 6,
// a jump of one. Rounding halves up would give 5 for the first case.
TEST(GoldButtonRender, PicturePlacementRoundsHalvesToEven) {
  struct Case {
    int H;
    Look look;
    int top, left;
  };
  const Case cases[] = {
      {24, Look::Up, 4, 4}, {24, Look::Hover, 4, 4}, {24, Look::Pressed, 6, 5},
      {25, Look::Up, 5, 4}, {25, Look::Hover, 5, 4}, {25, Look::Pressed, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "H " << c.H << " look " << static_cast<int>(c.look));
    auto b = LoadButton(80, c.H, "caption = \"Go\"\nonup = 0\nondown = 0\nonhover = 0");
    b->SetPicture(SolidPicture(16, 16, kPic));
    Show(*b, c.look);
    EXPECT_EQ(PictureLeft(*b), c.left);
    // Any column of the picture would do; three pixels in from its left edge is one of them.
    EXPECT_EQ(PictureTop(*b, c.left + 3), c.top);
    EXPECT_EQ(Pixel(*b, c.left + 15, c.top + 15), kPic);
    // The column just past the 16 pixels no longer has the colour, so the picture is neither
    // stretched nor shifted.
    EXPECT_NE(Pixel(*b, c.left + 16, c.top + 15), kPic);
  }
}

TEST(GoldButtonRender, PictureLeftEdgeByAlignment) {
  const std::u16string caption = u"Save";
  auto probe = LoadButton(10, 20);
  // The text width depends on the fonts of the machine, so the expected positions are computed
  // from a measurement. The probe button serves just to supply the font.
  const int textW = TextWidth(*probe, caption), picW = 16;
  struct Case {
    int alignment, W, left;
  };
  // At this width the centred formula would give (16 + 10) / 2 - 16 + 6 = 3, yet the picture goes
  // to 4, which shows the separate rule for narrow buttons. One pixel wider, the formula applies:
  // 3.5 rounds to 4. The right-aligned one then gives 5.
  const int tight = textW + picW + 10;  // at this width the picture goes to x = 4
  const Case cases[] = {
      {0, 200, 4},
      {1, 200, 200 - textW - picW - 6},
      {2, 200, CInt((200 - textW) / 2.0 - picW + 6)},
      {1, tight, 4},
      {2, tight, 4},
      {1, tight + 1, 5},
      {2, tight + 1, CInt((tight + 1 - textW) / 2.0 - picW + 6)},
      {5, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alignment " << c.alignment << " W " << c.W);
    auto b =
        LoadButton(c.W, 24, "caption = \"Save\"\nalignment = " + std::to_string(c.alignment) + "\nonup = 0");
    b->SetPicture(SolidPicture(picW, 16, kPic));
    EXPECT_EQ(PictureLeft(*b), c.left);
  }
}

TEST(GoldButtonRender, StatePicturesChosenPerLook) {
  constexpr COLORREF kHov = RGB(200, 0, 200), kDis = RGB(0, 100, 100), kDn = RGB(100, 100, 0);
  // The pixel lies inside a 12 by 12 picture in every look: it covers x 4 to 15 and y 6 to 17, and
  // moves to 5 to 16 and 8 to 19 when pressed.
  auto colourAt = [](ProbeButton& b) { return Pixel(b, 8, 12); };

  // Only PictureHover: no picture in the up look, but the caption starts at picW + 7.
  auto b = LoadButton(100, 24, "caption = \"Go\"\nonup = 0\nonhover = 0");
  b->SetPictureHover(SolidPicture(12, 12, kHov));
  TextRecorder text(*b);
  Show(*b, Look::Up);
  EXPECT_EQ(colourAt(*b), kFace);
  EXPECT_EQ(text.ops.back().rect.left, 17 + 7);  // the normal holder's starting width
  Show(*b, Look::Hover);
  EXPECT_EQ(colourAt(*b), kHov);
  // Pressed falls back from PictureDown to PictureHover.
  auto p = LoadButton(100, 24, "caption = \"Go\"\nondown = 0");
  p->SetPictureHover(SolidPicture(12, 12, kHov));
  Show(*p, Look::Pressed);
  EXPECT_EQ(colourAt(*p), kHov);
  // From here on PictureDown wins over PictureHover for the pressed look.
  p->SetPictureDown(SolidPicture(12, 12, kDn));
  Show(*p, Look::Pressed);
  EXPECT_EQ(colourAt(*p), kDn);

  // Disabled: PictureDisabled, else Picture, else nothing.
  auto d = LoadButton(100, 24, "caption = \"Go\"\nenabled = False\nonup = 0");
  Show(*d, Look::Up);
  EXPECT_EQ(colourAt(*d), kFace);
  d->SetPicture(SolidPicture(12, 12, kPic));
  // SetPicture repaints by itself, so the new picture shows without another call to Show.
  EXPECT_EQ(colourAt(*d), kPic);
  d->SetPictureDisabled(SolidPicture(12, 12, kDis));
  EXPECT_EQ(colourAt(*d), kDis);
}

// The highlight is drawn first and the shadow copy over it. Their rectangles, 4 to 20 and 2 to 20
// high, have their middles at 12 and 11, so the highlight ends up one pixel lower as well as one
// to the right. The skin's text colours count only with style 1 and a skin picture; the second row
// has the style without the skin and keeps the palette colours.
TEST(GoldButtonRender, DisabledCaptionIsEmbossed) {
  struct Case {
    const char* entries;
    bool skin, picture;
    COLORREF light, shadow;
  };
  const int W = 90, H = 22;
  const Case cases[] = {
      {"", false, false, kLight, kShadow},
      {"style = 1\nskinhighlight = 255\nskindisabledtext = 65280", false, false, kLight, kShadow},
      {"style = 1\nskinhighlight = 255\nskindisabledtext = 65280", true, false, RGB(255, 0, 0),
       RGB(0, 255, 0)},
      {"", false, true, kLight, kShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto b = LoadButton(W, H, std::string("caption = \"Off\"\nenabled = False\n") + c.entries);
    if (c.skin) b->SetSkinPicture(TestSkin());
    if (c.picture) b->SetPicture(SolidPicture(16, 16, kPic));
    TextRecorder text(*b);
    b->DrawButton(true, true);  // disabled whatever the arguments
    ASSERT_EQ(text.ops.size(), 2u);
    const int l = c.picture ? 16 : 0;
    EXPECT_EQ(text.ops[0].color, c.light);
    EXPECT_EQ(text.ops[0].rect, (RECT{c.picture ? l + 8 : 5, 4, W - 3, H - 2}));
    EXPECT_EQ(text.ops[1].color, c.shadow);
    EXPECT_EQ(text.ops[1].rect, (RECT{c.picture ? l + 7 : 4, 2, W - 4, H - 2}));
  }
}

// Bounding box of the pixels that are not button face.
QRect InkBox(ProbeButton& b) {
  // Uniting a null rectangle with another gives the other, so the box starts at the first inked
  // pixel and stays empty when there is none.
  QRect box;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (Pixel(b, x, y) != kFace) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(GoldButtonRender, CaptionPixelsMoveAsTheirRectanglesSay) {
  // Without edges, only the caption inks the button.
  const std::string flat = "caption = \"Hello\"\nonup = 0\nondown = 0\nonhover = 0\n";
  auto b = LoadButton(90, 22, flat);
  const QRect up = InkBox(*b);
  // Without any ink the later comparisons would say nothing about the caption.
  ASSERT_FALSE(up.isEmpty());
  Show(*b, Look::Pressed);
  // The middle of the rectangle goes from (1 + 21) / 2 = 11 to (2 + 22) / 2 = 12, while its left
  // edge stays at 4.
  EXPECT_EQ(InkBox(*b), up.translated(0, 1));  // left-aligned: down, not right

  // The disabled shadow copy lies where the enabled caption lies, the highlight copy one
  // pixel right of and below it.
  auto d = LoadButton(90, 22, flat + "enabled = False");
  EXPECT_EQ(InkBox(*d), up.adjusted(0, 0, 1, 1));
}

// The mask colour -2147483633 is a system reference and has to be resolved to the button face
// before it is compared with pixels. The match is exact: 192,192,193 differs by one in blue and
// stays.
TEST(GoldButtonRender, MaskColourAsSystemReferenceIsReplacedInTheStateImages) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Q(kFace));
  image.setPixelColor(1, 1, Q(kPic));
  image.setPixelColor(3, 0, Q(RGB(192, 192, 193)));  // near the mask colour: kept
  auto b = LoadButton(60, 20, "maskcolor = -2147483633\npicturebackcolor = 0xFF00FF");
  b->SetPicture(StdPicture::FromImage(image));
  b->SetPictureDown(StdPicture::FromImage(image));
  EXPECT_EQ(b->pBtnPic.Image(), b->Picture()->Image().convertToFormat(QImage::Format_RGB32));

  // Switching the setting derives the images of the normal and the pressed picture again, without
  // setting either picture anew.
  b->SetUseMaskColor(true);
  for (PictureHolder* h : {&b->pBtnPic, &b->pBtnPicDn}) {
    EXPECT_EQ(GetPixel(h->hDC(), 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(h->hDC(), 1, 1), kPic);
    EXPECT_EQ(GetPixel(h->hDC(), 3, 0), RGB(192, 192, 193));
  }
  EXPECT_EQ(b->Picture()->Image().pixelColor(0, 0), Q(kFace));  // the picture itself is untouched
  // The painting copies the prepared image.
  const int y = CInt((20 - 4) / 2.0 + 0.5);
  EXPECT_EQ(Pixel(*b, 4, y), RGB(255, 0, 255));

  // Going back works because the mask step changes the prepared images and leaves the source
  // pictures alone.
  b->SetUseMaskColor(false);
  EXPECT_EQ(GetPixel(b->pBtnPic.hDC(), 0, 0), kFace);
  EXPECT_EQ(GetPixel(b->pBtnPicDn.hDC(), 0, 0), kFace);
}

TEST(GoldButtonRender, FlatButtonShowsTheOutlineOnlyInADesigner) {
  auto b = LoadButton(40, 20, "caption = \"\"\nonup = 0");
  EXPECT_EQ(Pixel(*b, 0, 0), kFace);
  EXPECT_EQ(Pixel(*b, 10, 1), kFace);  // no edge at all
  b->SetAmbientUserMode(false);
  b->Redraw();
  // The outline inverts what lies beneath it: 255 - 192 = 63 in each channel of the face colour.
  const COLORREF inverted = RGB(63, 63, 63);
  EXPECT_EQ(Pixel(*b, 0, 0), inverted);
  EXPECT_EQ(Pixel(*b, 6, 0), kFace);     // a gap of the pattern
  EXPECT_EQ(Pixel(*b, 8, 0), inverted);  // a dot
  EXPECT_EQ(Pixel(*b, 10, 10), kFace);
  // An edged button gets no outline.
  b->SetOnUp(4);
  // The thin raised edge leaves the outermost row in the face colour, so an inverted pixel here
  // would betray an outline.
  EXPECT_EQ(Pixel(*b, 0, 0), kFace);
}

TEST(GoldButtonRender, EveryPaintEndsInOneRefresh) {
  auto b = LoadButton(40, 20);
  // Read after loading, so refreshes made by the load do not count.
  int before = b->RefreshCount();
  b->SetCaption(u"x");
  EXPECT_EQ(b->RefreshCount(), before + 1);
  before = b->RefreshCount();
  b->SetHoverColor(255);  // no repaint
  EXPECT_EQ(b->RefreshCount(), before);
}

// A colour that cannot be resolved does not stop the painting: the caption is still drawn, with
// CLR_INVALID as its colour. The last line tries a system reference with index 0x63 = 99, which
// names no system colour.
TEST(GoldButtonRender, UnresolvableColourReachesTheTextAsMinusOne) {
  auto b = LoadButton(40, 20, "forecolor = 0x01000005");
  TextRecorder text(*b);
  b->Redraw();
  ASSERT_EQ(text.ops.size(), 1u);
  EXPECT_EQ(text.ops[0].color, CLR_INVALID);
  EXPECT_EQ(ProbeButton::TranslateColor(static_cast<OLE_COLOR>(0x80000063u)), CLR_INVALID);
}

}  // namespace
}  // namespace vessa
