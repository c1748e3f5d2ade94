// GoldButton settings: initial values, the stored entries and their defaults, loading,
// and what each property writer notifies and repaints.
#include <gtest/gtest.h>

#include "tests/controls/ButtonTestSupport.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using namespace vessa::test;

// Copies the keys in the order the bag lists them, so one comparison with a vector checks the set
// of entries, their number and their order.
std::vector<std::u16string> Keys(const PropertyBag& bag) {
  std::vector<std::u16string> keys;
  for (const auto& e : bag.Entries()) keys.push_back(e.Key);
  return keys;
}

// A value is stored when it differs from what a missing entry would load as. Alignment starts at 2
// but loads as 0, and OnHover starts at 5 but loads as 4, so both must be written. The caption
// equals the object name and is therefore left out.
TEST(GoldButtonPersistence, NewInstanceStoresExactlyTheFiveDifferingEntries) {
  TestApp();
  ProbeButton b;
  // The name has to be set before InitProperties, because the starting caption is taken from it.
  b.setObjectName("cmdGetURL");
  b.InitProperties();
  EXPECT_EQ(b.Caption(), u"cmdGetURL");
  EXPECT_EQ(b.Alignment(), 2);
  EXPECT_EQ(b.OnHover(), 5);
  PropertyBag bag;
  b.WriteProperties(bag);
  const std::vector<std::u16string> expected = {u"Alignment", u"ForeColor", u"SkinDisabledText",
                                                u"SkinHighlight", u"OnHover"};
  EXPECT_EQ(Keys(bag), expected);
  EXPECT_EQ(bag.ReadProperty(u"Alignment"), PropertyValue(2));
  // Stored as a signed 32-bit number: 0x80000012 is -2147483648 + 18 = -2147483630. The next two
  // follow the same way from 0x80000010 and 0x80000014.
  EXPECT_EQ(bag.ReadProperty(u"ForeColor"), PropertyValue(-2147483630));
  EXPECT_EQ(bag.ReadProperty(u"SkinDisabledText"), PropertyValue(-2147483632));
  EXPECT_EQ(bag.ReadProperty(u"SkinHighlight"), PropertyValue(-2147483628));
  EXPECT_EQ(bag.ReadProperty(u"OnHover"), PropertyValue(5));
  // A font other than the container's is stored too.
  auto font = std::make_shared<StdFont>(*b.Font());
  // The change is made on a copy, so the font the button already holds keeps its weight and only
  // SetFont can bring in the bold one.
  font->Bold = true;
  b.SetFont(font);
  // Starting from an empty bag keeps the entries of the first write out of the second check.
  bag = PropertyBag();
  b.WriteProperties(bag);
  EXPECT_TRUE(bag.Contains(u"Font"));
}

// Loading from no entries must give the defaults that the writer compares against. They are not
// the starting values of a new instance, so changing a default on one side alone would make a
// saved button come back different.
TEST(GoldButtonPersistence, MissingEntriesLoadWithTheReadingDefaults) {
  auto b = LoadButton(50, 20);
  EXPECT_EQ(b->Caption(), u"GoldButton1");
  EXPECT_TRUE(b->Enabled());
  EXPECT_EQ(b->Alignment(), 0);  // a new instance is centred
  EXPECT_EQ(b->OnHover(), 4);    // a new instance has 5
  EXPECT_EQ(b->OnUp(), 4);
  EXPECT_EQ(b->OnDown(), 10);
  EXPECT_EQ(b->HoverColor(), 16711680);
  EXPECT_EQ(b->DownColor(), 16711680);
  EXPECT_EQ(b->ForeColor(), -2147483630);
  EXPECT_EQ(b->SkinDisabledText(), 0);
  EXPECT_EQ(b->SkinHighlight(), 0);
  EXPECT_EQ(b->PictureBackColor(), -2147483633);
  EXPECT_EQ(b->MaskColor(), -2147483633);
  EXPECT_FALSE(b->UseMaskColor());
  EXPECT_EQ(b->Style(), bsNormal);
  EXPECT_TRUE(b->Font()->SameAs(*b->AmbientFont()));
  EXPECT_EQ(b->Picture(), nullptr);
  // DownColor defaults to the HoverColor of the same settings: a red pressed caption.
  auto red = LoadButton(50, 20, "hovercolor = 255");
  EXPECT_EQ(red->DownColor(), 255);
}

// The keys are all lower case while the writer uses mixed case, so the lookup has to ignore case.
// The colours are written as unsigned hexadecimal and must arrive as negative signed values:
// 0x80000010 becomes -2147483632.
TEST(GoldButtonPersistence, LowerCaseKeysOfTheWindowDefinitionLoad) {
  auto b = LoadButton(101, 21,
                      "caption = \"\xE8\xAF\xBB\xE5\x8F\x96\"\n"
                      "alignment = 2\n"
                      "forecolor = 0x80000012\n"
                      "skindisabledtext = 0x80000010\n"
                      "skinhighlight = 0x80000014\n"
                      "font = font \"DejaVu Sans\" 10 bold\n"
                      "onhover = 5\n"
                      "enabled = False\n");
  EXPECT_EQ(b->Caption(), u"读取");
  EXPECT_EQ(b->Alignment(), 2);
  EXPECT_EQ(b->SkinDisabledText(), -2147483632);
  EXPECT_EQ(b->SkinHighlight(), -2147483628);
  EXPECT_EQ(b->OnHover(), 5);
  EXPECT_EQ(b->Font()->Size, 10);
  EXPECT_TRUE(b->Font()->Bold);
  EXPECT_EQ(b->hDC()->Font().pointSizeF(), 10);  // the surface takes the font
  EXPECT_FALSE(b->Enabled());
  EXPECT_FALSE(b->isEnabled());  // the control window follows
}

// A failed conversion affects its own entry alone. The text "left" is no number, "maybe" is no
// truth value, and 5 and 3 are no picture or font, so each falls back to its default and the load
// goes on.
TEST(GoldButtonPersistence, EntriesThatDoNotConvertLoadTheirDefaults) {
  auto b =
      LoadButton(50, 20, "alignment = \"left\"\nonhover = True\nenabled = \"maybe\"\npicture = 5\nfont = 3");
  EXPECT_EQ(b->Alignment(), 0);
  EXPECT_EQ(b->OnHover(), -1);  // a truth value converts: True is -1
  EXPECT_TRUE(b->Enabled());
  EXPECT_EQ(b->Picture(), nullptr);
  EXPECT_TRUE(b->Font()->SameAs(*b->AmbientFont()));
}

// The writer compares ForeColor with the resolved button text colour, while the reader falls back
// to the system reference. A plain kText is thus omitted and returns as -2147483630. That
// reference is not equal to the resolved colour, so the second write does store it.
TEST(GoldButtonPersistence, ForeColorDefaultIsTheResolvedButtonText) {
  auto b = LoadButton(50, 20, "forecolor = " + std::to_string(kText));
  EXPECT_EQ(b->ForeColor(), static_cast<OLE_COLOR>(kText));
  PropertyBag bag;
  b->WriteProperties(bag);
  EXPECT_FALSE(bag.Contains(u"ForeColor"));  // equal to what button text resolves to
  auto back = LoadButton(50, 20, bag.ToText());
  EXPECT_EQ(back->ForeColor(), -2147483630);  // comes back as the reference
  PropertyBag again;
  back->WriteProperties(again);
  EXPECT_EQ(again.ReadProperty(u"ForeColor"), PropertyValue(-2147483630));
}

// The missing Caption entry is filled from the name of the button that reads the bag, not of the
// one that wrote it. For this the object name must be set before ReadProperties runs.
TEST(GoldButtonPersistence, CaptionEqualToTheNameFollowsARename) {
  auto b = LoadButton(50, 20);
  PropertyBag bag;
  b->WriteProperties(bag);
  EXPECT_FALSE(bag.Contains(u"Caption"));
  ProbeButton renamed;
  renamed.setObjectName("cmdCopy");
  renamed.ReadProperties(bag);
  EXPECT_EQ(renamed.Caption(), u"cmdCopy");
}

// Every setter gets a value unlike its stored default, so nothing is omitted and the bag must hold
// all 21 settings. A new setting needs a line here and a higher count.
TEST(GoldButtonPersistence, EverySettingRoundTripsThroughTheTextForm) {
  auto b = LoadButton(90, 24);
  b->SetCaption(u"下载 \"1\"");
  b->SetEnabled(false);
  b->SetAlignment(1);
  b->SetHoverColor(255);
  b->SetForeColor(0x123456);
  b->SetDownColor(0x654321);
  b->SetSkinDisabledText(7);
  b->SetSkinHighlight(8);
  auto font = std::make_shared<StdFont>();
  font->Name = u"WenQuanYi Micro Hei";
  font->Size = 8.25;
  font->Italic = true;
  b->SetFont(font);
  b->SetOnDown(2);
  b->SetOnUp(0);
  b->SetOnHover(0);
  b->SetSkinPicture(TestSkin());
  // The widths 16, 15, 14 and 13 make the four state pictures distinct, so that none can stand in
  // for another.
  b->SetPicture(SolidPicture(16, 16, RGB(1, 2, 3)));
  b->SetPictureHover(SolidPicture(15, 16, RGB(1, 2, 3)));
  b->SetPictureDown(SolidPicture(14, 16, RGB(1, 2, 3)));
  b->SetPictureDisabled(SolidPicture(13, 16, RGB(1, 2, 3)));
  b->SetPictureBackColor(0xFF00FF);
  // The mask colour equals the fill of the state pictures, so after loading the whole image turns
  // into the back colour 0xFF00FF, which is checked at pixel (0, 0) at the end.
  b->SetMaskColor(static_cast<OLE_COLOR>(RGB(1, 2, 3)));
  b->SetStyle(1);
  b->SetUseMaskColor(true);
  PropertyBag bag;
  b->WriteProperties(bag);
  EXPECT_EQ(bag.Entries().size(), 21u);
  auto back = LoadButton(90, 24, bag.ToText());
  for (const auto& entry : bag.Entries()) {
    SCOPED_TRACE(ToUtf8(entry.Key));
    EXPECT_TRUE(SameValue(back->GetProperty(entry.Key), b->GetProperty(entry.Key)));
  }
  // The load applied the mask step to the state pictures.
  EXPECT_EQ(GetPixel(back->pBtnPicDis.hDC(), 0, 0), RGB(255, 0, 255));
}

// Each property is set by name on a fresh button, and exactly one notice with the same spelling
// must follow. The flag tells whether one refresh comes with it: HoverColor, DownColor, OnDown and
// OnHover notify without painting.
TEST(GoldButtonPersistence, WritersNotifyByNameAndRepaintAsTheySay) {
  auto hei = std::make_shared<StdFont>();
  hei->Name = u"WenQuanYi Micro Hei";
  struct Case {
    const char16_t* name;
    PropertyValue value;
    bool repaints;
  };
  const Case cases[] = {
      {u"Caption", std::u16string(u"x"), true},
      {u"Enabled", false, true},
      {u"Alignment", 1, true},
      {u"HoverColor", 255, false},
      {u"ForeColor", 255, true},
      {u"DownColor", 255, false},
      {u"SkinDisabledText", 1, true},
      {u"SkinHighlight", 1, true},
      {u"Font", hei, true},
      {u"OnDown", 2, false},
      {u"OnUp", 0, true},
      {u"OnHover", 0, false},
      {u"SkinPicture", TestSkin(), true},
      {u"Picture", SolidPicture(4, 4, 0), true},
      {u"PictureHover", PropertyValue(), true},
      {u"PictureDown", SolidPicture(4, 4, 0), true},
      {u"PictureDisabled", PropertyValue(), true},
      {u"PictureBackColor", 1, true},
      {u"MaskColor", 1, true},
      {u"Style", 1, true},
      {u"UseMaskColor", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    auto b = LoadButton(50, 20);
    // Declared after b and so destroyed before it, which cuts the connection before the button
    // itself goes away.
    QObject context;
    std::vector<QString> notices;
    QString fontAtNotice;
    QObject::connect(b.get(), &UserControl::PropertyChangedNotice, &context, [&](const QString& name) {
      notices.push_back(name);
      fontAtNotice = b->hDC()->Font().family();
    });
    const int before = b->RefreshCount();
    b->LetProperty(c.name, c.value);
    // Fatal on purpose, since the next line reads notices[0].
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].toStdU16String(), c.name);
    EXPECT_EQ(b->RefreshCount(), before + (c.repaints ? 1 : 0));
    EXPECT_TRUE(SameValue(b->GetProperty(c.name), c.value));
    // Wrapping the name in a view compares the characters; two char16_t pointers would compare
    // addresses.
    if (std::u16string_view(c.name) == u"Font") {
      EXPECT_EQ(fontAtNotice, "WenQuanYi Micro Hei");  // applied first
    }
  }
}

TEST(GoldButtonPersistence, MaskSettingsRederiveAllFourStateImagesButAPictureOnlyItsOwn) {
  auto b = LoadButton(50, 20);
  b->SetPicture(SolidPicture(4, 4, RGB(9, 9, 9)));
  b->SetPictureHover(SolidPicture(4, 4, RGB(9, 9, 9)));
  // Marks a pixel in each prepared image without touching its source picture. If a setter derives
  // the image again, the mark 7,7,7 gives way to the source's 9,9,9; otherwise it stays.
  auto scribble = [&] {
    for (PictureHolder* h : {&b->pBtnPic, &b->pBtnPicHov, &b->pBtnPicDn, &b->pBtnPicDis})
      SetPixel(h->hDC(), 0, 0, RGB(7, 7, 7));
  };
  scribble();
  b->SetPictureDown(SolidPicture(4, 4, RGB(9, 9, 9)));
  EXPECT_EQ(GetPixel(b->pBtnPicDn.hDC(), 0, 0), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(b->pBtnPicHov.hDC(), 0, 0), RGB(7, 7, 7));
  EXPECT_EQ(GetPixel(b->pBtnPic.hDC(), 0, 0), RGB(7, 7, 7));
  for (const char16_t* setting : {u"MaskColor", u"PictureBackColor", u"UseMaskColor"}) {
    SCOPED_TRACE(ToUtf8(setting));
    scribble();
    // UseMaskColor is set to false, the value it already has, and must still derive the images
    // again. With masking off, the new mask and back colours leave the 9,9,9 pixels as they are.
    b->LetProperty(setting,
                   std::u16string(setting) == u"UseMaskColor" ? PropertyValue(false) : PropertyValue(5));
    EXPECT_EQ(GetPixel(b->pBtnPic.hDC(), 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(b->pBtnPicHov.hDC(), 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(b->pBtnPicDn.hDC(), 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(b->pBtnPicDis.hDC(), 0, 0), RGB(0, 0, 0));  // empty holder, black
  }
}

TEST(GoldButtonPersistence, LateBoundAccessReportsUnknownNamesAndMismatches) {
  auto b = LoadButton(50, 20);
  b->LetProperty(u"ENABLED", 0);
  EXPECT_FALSE(b->Enabled());
  // Runs a call and returns the number of the RuntimeError it throws, or 0 when it throws none.
  // The deduced return type requires both returns to be of the same type, here int.
  auto number = [](auto f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { b->LetProperty(u"Colour", 1); }), err::NoSuchMember);
  EXPECT_EQ(number([&] { b->GetProperty(u"Colour"); }), err::NoSuchMember);
  EXPECT_EQ(number([&] { b->LetProperty(u"Alignment", std::u16string(u"x")); }), err::TypeMismatch);
  EXPECT_EQ(number([&] { b->LetProperty(u"Picture", 3); }), err::TypeMismatch);
  EXPECT_EQ(GoldButton::PropertyDescription(u"font"), u"Returns a Font object.");
  // An unknown name gives an empty description here, whereas GetProperty and LetProperty throw for
  // it.
  EXPECT_EQ(GoldButton::PropertyDescription(u"Pressed"), u"");
}

}  // namespace
}  // namespace vessa
