// What terminals send for keys, through curses and the decoder together: the
// curses back end runs on a pseudo-terminal of 80 x 25 with a given terminfo
// type, and the bytes of a key are typed into its other side at once, as a
// terminal emulator writes them.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/text_screen.h"

namespace term {
namespace {

class PtyTerminal {
 public:
  explicit PtyTerminal(const char* type) {
    struct winsize size {};
    size.ws_row = TextScreen::kRows;
    size.ws_col = TextScreen::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    // What curses draws is read and dropped, so that its writes never block.
    drain_ = std::thread([fd = master_] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
    terminal_ = std::make_unique<CursesTerminal>(screen_, out_, in_, type);
  }

  ~PtyTerminal() {
    terminal_.reset();
    std::fclose(out_);
    std::fclose(in_);
    close(slave_);  // the last slave descriptor: the drain sees the end
    drain_.join();
    close(master_);
  }

  void Type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot type into the pseudo-terminal");
  }

  // The keys decoded until `end` arrives (not included), for at most 5 s.
  std::vector<Key> KeysUntil(const Key& end) {
    std::vector<Key> read;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      Key key = terminal_->ReadKey(false);
      if (key == end) return read;
      if (key.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        read.push_back(key);
      }
    }
    read.push_back("(timed out)");
    return read;
  }

 private:
  TextScreen screen_;
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::thread drain_;
  std::unique_ptr<CursesTerminal> terminal_;
};

// Each case is typed followed by Ctrl-A, which ends the keys it gave.
const Key kEnd = Plain('\x01');

TEST(CursesSequences, KeysOfRealTerminalsWhateverTheirTerminfoEntry) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"grey Up, normal cursor mode", "\033[A", {keys::Up}},
      {"grey Up, application cursor mode", "\033OA", {keys::Up}},
      {"grey Del", "\033[3~", {keys::Del}},
      {"rxvt's Home", "\033[7~", {keys::Home}},
      {"F1 as SS3", "\033OP", {keys::F1}},
      {"F10", "\033[21~", {keys::F10}},
      // The keypad, application mode, NumLock off: the PC's keys on it.
      {"keypad 8", "\033Ox", {keys::Up}},
      {"keypad 2", "\033Or", {keys::Down}},
      {"keypad 4", "\033Ot", {keys::Left}},
      {"keypad 6", "\033Ov", {keys::Right}},
      {"keypad 7", "\033Ow", {keys::Home}},
      {"keypad 1", "\033Oq", {keys::End}},
      {"keypad 9", "\033Oy", {keys::PgUp}},
      {"keypad 3", "\033Os", {keys::PgDn}},
      {"keypad 0", "\033Op", {Extended(kScanIns)}},
      {"keypad .", "\033On", {keys::Del}},
      {"keypad Enter", "\033OM", {keys::Enter}},
      {"keypad + - * /", "\033Ok\033Om\033Oj\033Oo", {Plain('+'), Plain('-'), Plain('*'), Plain('/')}},
      {"keypad 5, no key on the PC", "\033Ou", {}},
      // NumLock on: the digits themselves.
      {"keypad digits", "825", {Plain('8'), Plain('2'), Plain('5')}},
      {"Alt+h", "\033h", {Extended(35)}},
      {"Alt+h twice", "\033h\033h", {Extended(35), Extended(35)}},
      {"an unknown sequence, dropped whole", "\033[1;5Ax", {Plain('x')}},
  };
  for (const char* type : {"xterm-256color", "rxvt-unicode-256color", "tmux-256color", "linux"}) {
    PtyTerminal terminal(type);
    for (const auto& c : cases) {
      terminal.Type(c.bytes);
      terminal.Type("\x01");
      EXPECT_EQ(terminal.KeysUntil(kEnd), c.keys) << c.what << ", TERM=" << type;
    }
    // A lone ESC is ESC, once the escape delay has passed with nothing behind it.
    terminal.Type("\033");
    EXPECT_EQ(terminal.KeysUntil(keys::Esc), std::vector<Key>{}) << "lone ESC, TERM=" << type;
  }
}

}  // namespace
}  // namespace term
