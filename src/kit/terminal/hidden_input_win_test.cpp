// Hidden input on Windows: the console's part lives in kit/platform/console_win.cpp.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/terminal/hidden_input.hpp"

namespace kit::terminal {
namespace {

TEST(HiddenInputWinTest, WithoutAConsoleTheLineIsReadNormally) {
  std::istringstream in("secret\nrest\n");
  Result<std::string> line = ReadHiddenLine(in, -1);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "secret");
}

TEST(HiddenInputWinTest, EchoOffOnARealConsole) {
  GTEST_SKIP() << "echo off and Ctrl-C during the read need an interactive Windows console; the POSIX "
                  "tests drive a pseudo-terminal, which Windows does not have";
}

}  // namespace
}  // namespace kit::terminal
