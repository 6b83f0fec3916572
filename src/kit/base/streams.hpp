// The three standard streams of a command, with whether each is a terminal.
#pragma once

#include <istream>
#include <ostream>

namespace kit {

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool in_is_tty = false;
  bool out_is_tty = false;
  bool err_is_tty = false;
  // File descriptor behind `in` when it is the real standard input (for hidden input), else -1.
  int in_fd = -1;
};

}  // namespace kit
