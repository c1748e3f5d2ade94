// Resolver: many inputs on parallel query lines against the stand-in service.
#include <gtest/gtest.h>

#include <new>

#include <atomic>
#include <string>
#include <thread>

#include "text/Utf.h"
#include "tools/StandIn.h"
#include "workflow/Resolver.h"

namespace vessa {
namespace {

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    m_settings.ApiHost = ToUtf16(m_service.HostPort());
    m_settings.CodePage = "UTF-8";
  }

  std::u16string Demo(int n) { return m_settings.SharePrefix1 + ToUtf16(standin::kDemoPickCodes[n % 2]); }

  standin::Service m_service;
  Settings m_settings;
};

TEST_F(ResolverTest, ResultsComeInInputOrderWhateverTheJobs) {
  for (int jobs : {1, 4}) {
    Resolver::Options options;
    options.Jobs = jobs;
    std::atomic<int> done = 0;
    options.Done = [&](const Resolved&) { ++done; };
    Resolver resolver(m_settings, QueryConfigFor(m_settings), options);
    constexpr int kInputs = 24;
    for (int i = 0; i < kInputs; ++i) {
      if (i % 6 == 5)
        resolver.Submit(u"   ");  // no pick code
      else
        resolver.Submit(i % 3 ? Demo(i) : u"nosuch" + ToUtf16(std::to_string(i)));
    }
    resolver.Finish();
    for (int i = 0; i < kInputs; ++i) {
      std::optional<Resolved> r = resolver.Next();
      ASSERT_TRUE(r) << "jobs " << jobs << ", input " << i;
      EXPECT_EQ(r->Index, static_cast<std::size_t>(i));
      if (i % 6 == 5) {
        EXPECT_FALSE(r->Queried);
      } else if (i % 3) {
        EXPECT_TRUE(r->HasResult()) << i;
      } else {
        EXPECT_EQ(r->Reply.Outcome, ReplyOutcome::ServiceFailure);
        EXPECT_EQ(r->Reply.Message, standin::kUnknownCodeMessage);
      }
    }
    EXPECT_FALSE(resolver.Next());
    EXPECT_EQ(done, kInputs);
  }
}

TEST_F(ResolverTest, AFailedQueryNamesItsStepAndError) {
  m_service.Stop();  // nothing listens on the port any more
  Resolver resolver(m_settings, QueryConfigFor(m_settings), {});
  resolver.Submit(Demo(0));
  resolver.Finish();
  std::optional<Resolved> r = resolver.Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Reply.Outcome, ReplyOutcome::NoReplyObject);
  EXPECT_EQ(r->Failure.Step, "HttpSendRequest");
  EXPECT_EQ(r->Failure.Error, ERROR_INTERNET_CANNOT_CONNECT);
}

// An exception inside a worker fails its input alone; the program and the other inputs go on.
TEST_F(ResolverTest, AnExceptionInAWorkerFailsItsInputAlone) {
  Resolver::Options options;
  options.Jobs = 2;
  options.Started = [](std::size_t index) {
    if (index == 1) throw std::bad_alloc();
  };
  Resolver resolver(m_settings, QueryConfigFor(m_settings), options);
  for (int i = 0; i < 3; ++i) resolver.Submit(Demo(i % 2));
  resolver.Finish();
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<Resolved> r = resolver.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Index, i);
    EXPECT_EQ(r->HasResult(), i != 1);
    if (i == 1) {
      EXPECT_EQ(r->Failure.Error, ERROR_NOT_ENOUGH_MEMORY);
    }
  }
}

TEST_F(ResolverTest, CancelledInputsAreSkippedByNext) {
  Resolver::Options options;
  std::atomic<bool> submitted = false;
  Resolver* self = nullptr;
  options.Started = [&](std::size_t index) {
    if (index != 0) return;
    while (!submitted) std::this_thread::yield();  // the other four are waiting now
    self->CancelPending();
  };
  Resolver resolver(m_settings, QueryConfigFor(m_settings), options);
  self = &resolver;
  for (int i = 0; i < 5; ++i) resolver.Submit(Demo(i));
  resolver.Finish();
  submitted = true;
  std::optional<Resolved> first = resolver.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Index, 0u);
  EXPECT_FALSE(resolver.Next());
}

}  // namespace
}  // namespace vessa
