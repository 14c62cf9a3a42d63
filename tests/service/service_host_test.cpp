// The control handler's answers and the service entry's treatment of its start arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "service/windows/control_handler.hpp"
#include "service/windows/start_arguments.hpp"

namespace norvexa::service {
namespace {

// Every control except 1 and 4 must get 120, and 4 must get 0 whatever the other arguments are.
// Control 1 is left out because it ends the process, as the next test shows.
TEST(ControlHandler, AnswersInterrogateAndRefusesEverythingButStop) {
  int context = 0;
  const std::uint32_t not_implemented[] = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32,
                                           128, 200, 255, 256, 9999, 0xFFFFFFFF};
  for (const std::uint32_t control : not_implemented) {
    EXPECT_EQ(control_handler(control, 0, nullptr, nullptr), 120u) << control;
    // Event type, data and context never change the answer.
    EXPECT_EQ(control_handler(control, 7, &context, &context), 120u) << control;
  }
  EXPECT_EQ(control_handler(4, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(control_handler(4, 1, &context, &context), 0u);
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test binary. stdout
// is redirected to a file and fully buffered, so the text reaches the file only if the handler
// flushes before it exits.
TEST(ControlHandlerDeathTest, StopFlushesStandardOutputAndExitsWithZero) {
  const std::string captured = ::testing::TempDir() + "control_handler_stdout";
  EXPECT_EXIT(
      {
        if (std::freopen(captured.c_str(), "w", stdout) == nullptr) std::_Exit(3);
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
        std::fputs("still buffered", stdout);
        control_handler(1, 0, nullptr, nullptr);
        std::_Exit(4);  // not reached when Stop ends the process
      },
      ::testing::ExitedWithCode(0), "");
  // This runs in the parent after the child has exited, so the file holds only what the child's
  // flush wrote.
  std::ifstream file(captured);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "still buffered");
  std::remove(captured.c_str());
}

TEST(StartArguments, AreConvertedWhole) {
  char16_t first[] = u"NorvexaHelperService";
  // 0xD800 is an unpaired surrogate. The expected result keeps it as its own three-byte sequence
  // rather than replacing or dropping it.
  char16_t second[] = {u'a', 0xD800, u'b', 0};
  char16_t* argv[] = {first, second};
  EXPECT_EQ(start_arguments(2, argv), (std::vector<std::string>{"NorvexaHelperService", "a\xed\xa0\x80" "b"}));
  // A count of zero with a null array is accepted and gives no arguments, unlike the null cases in
  // the death test below.
  EXPECT_TRUE(start_arguments(0, nullptr).empty());
}

TEST(StartArgumentsDeathTest, ANullPointerIsFatal) {
  char16_t first[] = u"NorvexaHelperService";
  char16_t* argv[] = {first, nullptr};
  EXPECT_DEATH(start_arguments(2, argv), "service start argument 1 is a null pointer");
  EXPECT_DEATH(start_arguments(1, nullptr), "start arguments are a null pointer");
}

}  // namespace
}  // namespace norvexa::service
