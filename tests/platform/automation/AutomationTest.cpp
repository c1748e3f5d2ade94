// The automation-object registry and late-bound calls with by-reference arguments.
#include <gtest/gtest.h>

#include "platform/automation/Automation.h"
#include "tests/support/ErrorNumber.h"
#include "text/RuntimeError.h"

namespace vessa {
namespace {

// Doubles each integer argument in place and upper-cases text arguments, so a test sees
// whether the caller's variables were passed by reference.
class Doubler : public AutomationObject {
 public:
  // Counts constructions only; nothing lowers it when an object dies, and it is shared by the
  // tests in the process, so a test that checks it must reset it first.
  static inline int instances = 0;
  Doubler() { ++instances; }
  AutoValue Call(std::u16string_view name, std::span<AutoValue* const> args) override {
    if (!SameMemberName(name, u"Twice")) throw RuntimeError(err::NoSuchMember);
    for (AutoValue* arg : args) {
      // Text changes in place and stays text, with only a to z shifted: u"url" becomes u"URL". Any
      // other value goes through ArgInteger and is stored back as a 16-bit integer, so a Boolean
      // argument also changes its type: true reads as -1 and comes back as -2.
      if (auto* s = std::get_if<std::u16string>(arg))
        for (char16_t& c : *s) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
      else
        *arg = static_cast<std::int16_t>(ArgInteger(arg) * 2);
    }
    return static_cast<std::int32_t>(args.size());
  }
};

using test::ErrorNumber;

TEST(AutomationTest, CreatesAFreshInstanceByProgIdInAnyCase) {
  AutomationRegistry registry;
  registry.Register(u"Test.Doubler", [] { return std::make_unique<Doubler>(); });
  Doubler::instances = 0;
  auto a = registry.CreateObject(u"test.doubler");
  auto b = registry.CreateObject(u"TEST.DOUBLER");
  // Both objects are still held here, so equal addresses could only mean a shared instance.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(Doubler::instances, 2);
}

TEST(AutomationTest, ObjectsThatCannotBeHadRaise429) {
  AutomationRegistry registry;
  // This name is registered but its factory yields null, which must raise the same error as a name
  // never registered.
  registry.Register(u"Not.Configured", [] { return nullptr; });
  EXPECT_EQ(ErrorNumber([&] { registry.CreateObject(u"Not.Configured"); }), kCannotCreateObject);
  EXPECT_EQ(ErrorNumber([&] { registry.CreateObject(u"Unknown.Object"); }), kCannotCreateObject);
}

TEST(AutomationTest, ArgumentsPassByReference) {
  Doubler object;
  AutoValue text = std::u16string(u"url"), small = std::int16_t{-1}, flag = true;
  AutoValue result = CallByRef(object, u"TWICE", text, small, flag);
  EXPECT_EQ(std::get<std::int32_t>(result), 3);
  EXPECT_EQ(std::get<std::u16string>(text), u"URL");
  EXPECT_EQ(std::get<std::int16_t>(small), -2);
  EXPECT_EQ(std::get<std::int16_t>(flag), -2) << "true is -1";
}

TEST(AutomationTest, MemberAndArgumentFailures) {
  Doubler object;
  AutoValue empty;
  EXPECT_EQ(ErrorNumber([&] { CallByRef(object, u"Thrice"); }), err::NoSuchMember);
  // Doubler does not override Let, so this error comes from the base class.
  EXPECT_EQ(ErrorNumber([&] { object.Let(u"Visible", true); }), err::NoSuchMember);
  // The name matches, so the empty value gets as far as ArgInteger, which rejects it.
  EXPECT_EQ(ErrorNumber([&] { CallByRef(object, u"Twice", empty); }), err::TypeMismatch);
  EXPECT_EQ(ErrorNumber([&] { ArgText(&empty); }), err::TypeMismatch);
}

}  // namespace
}  // namespace vessa
