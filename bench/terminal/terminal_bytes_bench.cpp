// How many bytes the curses back end writes to the terminal for the changes the
// program makes most: moving a menu's marker, typing a character into a field,
// and opening then closing a 50 x 14 framed window over a form. On a slow serial
// line or a remote session these bytes are the screen's response time.
//
// The back end writes to the slave side of a pseudo-terminal (80 x 25, type
// xterm-256color, UTF-8); a thread reads the master side. After each step a mark
// is written to the slave behind curses' output, so the bytes of the step are
// exactly those read before the mark.
//
// Besides Google Benchmark's timings (a step's cost including the pty round trip)
// each benchmark reports the bytes of its steps; the program then prints the
// largest figures and fails when one is over its target.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/text_screen.h"
#include "screen/text_screen_helpers.h"

namespace {

using term::Cell;
using term::TextScreen;

constexpr std::string_view kMark = "\x1b_byte-count-mark\x1b\\";

// A pseudo-terminal and the bytes that come out of it.
class PtyCapture {
 public:
  PtyCapture() {
    struct winsize size {};
    size.ws_row = TextScreen::kRows;
    size.ws_col = TextScreen::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
    out = fdopen(dup(slave_), "w");
    in = fdopen(dup(slave_), "r");
    reader_ = std::thread([this] { Read(); });
  }

  ~PtyCapture() {
    std::fclose(out);
    std::fclose(in);
    close(slave_);  // the last slave descriptor: the reader sees the end
    reader_.join();
    close(master_);
  }

  // The bytes written since the last mark.
  std::size_t BytesSinceMark() {
    if (write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) std::abort();
    std::unique_lock lock(mutex_);
    std::size_t at = 0;
    arrived_.wait(lock, [&] { return (at = received_.find(kMark, consumed_)) != std::string::npos; });
    std::size_t bytes = at - consumed_;
    consumed_ = at + kMark.size();
    return bytes;
  }

  std::FILE* out = nullptr;
  std::FILE* in = nullptr;

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
      arrived_.notify_all();
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  std::size_t consumed_ = 0;
};

struct Bench {
  TextScreen screen;
  PtyCapture pty;
  term::CursesTerminal terminal{screen, pty.out, pty.in, "xterm-256color"};

  // Shows the model as the program does at a key wait; the bytes it took.
  std::size_t Present() {
    terminal.ReadKey(false);
    return pty.BytesSinceMark();
  }
};
Bench* g_bench = nullptr;

// The largest bytes of a step, by name, over every iteration.
std::map<std::string, std::size_t> g_largest;
void Record(const std::string& step, std::size_t bytes) {
  auto& largest = g_largest[step];
  largest = std::max(largest, bytes);
}

void Write(TextScreen& s, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.Put(row, col++, Cell{static_cast<std::uint8_t>(ch), attr});
}

// A form like the program's: header, title, labelled fields, message and prompt.
void DrawForm(TextScreen& s) {
  s.Fill(Cell{' ', 0x07});
  Write(s, 1, 1, "NA  Shipping addresses                                          Depot 01", 0x07);
  for (int c = 1; c <= 80; ++c) s.Put(2, c, Cell{196, 0x0C});
  const char* labels[] = {"Customer no.", "Address no.", "Name", "Street", "City", "State", "ZIP code",
                          "Country", "Phone", "Contact", "Instructions", "Zone"};
  int row = 4;
  for (const char* label : labels) {
    Write(s, row, 3, label, 0x07);
    Write(s, row, 18, "..............................", 0x0F);
    row += 1;
  }
  Write(s, 24, 1, "F1 Help  F2 Save  ESC Back", 0x0F);
}

void BM_MoveMenuMarker(benchmark::State& state) {
  Bench& b = *g_bench;
  DrawForm(b.screen);
  const int first = 5, last = 10;
  const char* choices[] = {"Add addresses", "Modify addresses", "Address inquiry", "Delete addresses",
                           "Print labels", "Return to the main menu"};
  for (int r = first; r <= last; ++r) Write(b.screen, r, 30, choices[r - first], 0x07);
  b.screen.cursorVisible = false;
  int at = first;
  b.screen.Put(at, 28, Cell{16, 0x0F});
  b.Present();
  std::size_t total = 0;
  for (auto _ : state) {
    int next = at == last ? first : at + 1;
    b.screen.Put(at, 28, Cell{' ', 0x07});
    b.screen.Put(next, 28, Cell{16, 0x0F});
    at = next;
    std::size_t bytes = b.Present();
    Record("move the menu marker", bytes);
    total += bytes;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveMenuMarker);

void BM_TypeIntoField(benchmark::State& state) {
  Bench& b = *g_bench;
  DrawForm(b.screen);
  const int row = 6, left = 18, width = 30;
  b.screen.cursorVisible = true;
  b.screen.cursorRow = row;
  b.screen.cursorCol = left;
  b.Present();
  std::size_t total = 0;
  long typed = 0;
  for (auto _ : state) {
    // Over and over the field, each pass in the next letter: every key changes
    // one cell and moves the cursor on (back to the start after the last cell).
    int col = left + static_cast<int>(typed % width);
    auto letter = static_cast<std::uint8_t>('A' + (typed / width) % 26);
    b.screen.Put(row, col, Cell{letter, 0x0F});
    b.screen.cursorCol = col + 1 < left + width ? col + 1 : left;
    ++typed;
    std::size_t bytes = b.Present();
    Record("type one character into a field", bytes);
    total += bytes;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeIntoField);

void DrawWindow(TextScreen& s, int top, int left, int rows, int cols) {
  constexpr std::uint8_t kAttr = 0x1F;
  int bottom = top + rows - 1, right = left + cols - 1;
  // A blank inside framed with double lines, as the lookup window is drawn.
  for (int r = top + 1; r < bottom; ++r)
    for (int c = left + 1; c < right; ++c) s.Put(r, c, Cell{' ', kAttr});
  screen::TextScreenHelpers(s).DrawBox(top, left, bottom, right, 2, kAttr);
  Write(s, top, left + 2, " Look up an address ", kAttr);
  for (int r = top + 2; r < bottom - 1; ++r) Write(s, r, left + 3, "10457  ACME FREIGHT LTD      SPRINGFIELD", kAttr);
  Write(s, bottom - 1, left + 3, "Up/Down choose  ENTER take  ESC leave", 0x1E);
}

void BM_OpenAndCloseWindow(benchmark::State& state) {
  Bench& b = *g_bench;
  DrawForm(b.screen);
  const int top = 6, left = 15, rows = 14, cols = 50;
  b.screen.cursorVisible = false;
  b.Present();
  std::size_t drawn = 0, removed = 0;
  for (auto _ : state) {
    std::vector<Cell> saved;
    for (int r = top; r < top + rows; ++r)
      for (int c = left; c < left + cols; ++c) saved.push_back(b.screen.At(r, c));
    DrawWindow(b.screen, top, left, rows, cols);
    std::size_t draw = b.Present();
    auto it = saved.begin();
    for (int r = top; r < top + rows; ++r)
      for (int c = left; c < left + cols; ++c) b.screen.Put(r, c, *it++);
    std::size_t remove = b.Present();
    Record("draw a 50 x 14 window", draw);
    Record("remove it", remove);
    Record("draw and remove", draw + remove);
    drawn += draw;
    removed += remove;
  }
  state.counters["draw_bytes"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
  state.counters["remove_bytes"] =
      benchmark::Counter(static_cast<double>(removed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenAndCloseWindow);

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  unsetenv("LINES");  // the pty's own size, not the caller's
  unsetenv("COLUMNS");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  auto bench = std::make_unique<Bench>();
  g_bench = bench.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench = nullptr;
  bench.reset();

  const std::map<std::string, std::size_t> targets = {
      {"move the menu marker", 64}, {"type one character into a field", 64}, {"draw and remove", 4096}};
  bool missed = false;
  std::printf("\n| Step | Bytes (largest) | Target |\n|---|---:|---:|\n");
  for (const auto& [step, bytes] : g_largest) {
    auto target = targets.find(step);
    bool over = target != targets.end() && bytes > target->second;
    missed = missed || over;
    std::printf("| %s | %zu | %s%s |\n", step.c_str(), bytes,
                target != targets.end() ? std::to_string(target->second).c_str() : "",
                over ? " MISSED" : "");
  }
  return missed ? 1 : 0;
}
