// na-headless: the whole address program without a terminal, for tests that
// run it as a real process over real files, kill it, or run two of it at once.
//
//   na-headless [CONTEXT]        (default: $SUITE_CONTEXT, else suite-context.json)
//
// The program runs from start-up to its transfer on the scripted back end.
// Keys come from standard input, one token a line: a single character is that
// key; ENTER, ESC, BS, SPACE, TAB, F1 to F12, UP, DOWN, LEFT, RIGHT, HOME, END,
// PGUP, PGDN, INS and DEL name the others. SCREEN prints the whole screen
// between "SCREEN" and "END SCREEN" lines and is no key.
//
// Standard output, one line each, flushed at once:
//   WAIT <row 24> | <row 22>     the program waits for a key (rows trimmed on
//                                the right); a line is written before every
//                                key is read, so the line after the key that
//                                confirmed a change means that the change's
//                                record-manager call has returned
//   TRANSFER <program> <ErrorLocation or -> <FileStatus> <AddressCount>
//                                the program handed on; the context has been
//                                written back to the context file as NA does
//   END                          standard input ended before the transfer
//
// Exit status: 0 after a transfer, 3 when the keys ran out, 2 for an invalid
// context or a bad key token (one line on standard error), 1 when the context
// cannot be written back.
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "NA/run.h"
#include "NA/storage/shipping_address.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"
#include "platform/systemlog/system_log.h"
#include "platform/terminal/keys.h"
#include "tests/support/scripted_terminal.h"

namespace {

void Emit(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::optional<term::Key> KeyOf(const std::string& token) {
  using namespace term::keys;
  static const std::map<std::string, term::Key> named = {
      {"ENTER", Enter}, {"ESC", Esc},   {"BS", Backspace},
      {"SPACE", " "},   {"TAB", "\t"},  {"F1", F1},
      {"F2", F2},       {"F3", F3},     {"F4", F4},
      {"F5", F5},       {"F6", term::Extended(term::kScanF6)},
      {"F7", term::Extended(term::kScanF7)},
      {"F8", term::Extended(term::kScanF8)},
      {"F9", term::Extended(term::kScanF9)},
      {"F10", F10},     {"F11", term::Extended(term::kScanF11)},
      {"F12", term::Extended(term::kScanF12)},
      {"UP", Up},       {"DOWN", Down}, {"LEFT", Left},
      {"RIGHT", Right}, {"HOME", Home}, {"END", End},
      {"PGUP", PgUp},   {"PGDN", PgDn}, {"INS", term::Extended(term::kScanIns)},
      {"DEL", Del},
  };
  if (token.size() == 1) return term::Plain(token[0]);
  if (auto it = named.find(token); it != named.end()) return it->second;
  return std::nullopt;
}

struct BadToken {
  std::string token;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: na-headless [CONTEXT]\n", stderr);
    return 2;
  }
  const std::string contextPath = argc == 2 ? argv[1] : suite::ContextPath();
  std::string error;
  std::optional<suite::SuiteContext> context = suite::ReadContextFile(contextPath, error);
  if (!context) {
    std::fprintf(stderr, "na-headless: %s\n", error.c_str());
    return 2;
  }

  // Signs and connects as the program it stands in for.
  auto manager = rm::MakeRecordManager(rm::ThisStationLoginLater("NA"));
  term::TextScreen screen;
  term::ScriptedTerminal terminal(screen);
  terminal.onWait = [](const term::TextScreen& s) {
    Emit("WAIT " + std::string(TrimRight(s.RowText(24))) + " | " + std::string(TrimRight(s.RowText(22))));
  };
  terminal.keySource = [](const term::TextScreen& s) -> term::Key {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "SCREEN") {
        Emit("SCREEN");
        std::fputs(term::ScreenText(s).c_str(), stdout);
        Emit("END SCREEN");
        continue;
      }
      if (auto key = KeyOf(line)) return *key;
      throw BadToken{line};
    }
    return {};  // ends the script
  };

  // The TRANSFER line tells a test all it reads of a transfer; the log's
  // entry for it is kept here and dropped.
  systemlog::KeptLog log;
  NaState na(std::move(*context), screen, terminal, manager.get(), log);
  std::string next;
  try {
    next = RunProgram(na);
  } catch (const term::ScriptExhausted&) {
    Emit("END");
    return 3;
  } catch (const BadToken& bad) {
    std::fprintf(stderr, "na-headless: unknown key token \"%s\"\n", bad.token.c_str());
    return 2;
  }
  // As NA does: the file that was read, its links resolved at start-up.
  if (!suite::WriteContextFile(na.ctx.file.empty() ? contextPath : na.ctx.file, na.ctx, error)) {
    std::fprintf(stderr, "na-headless: %s\n", error.c_str());
    return 1;
  }
  Emit("TRANSFER " + next + " " + (na.ctx.ErrorLocation.empty() ? "-" : na.ctx.ErrorLocation) + " " +
       std::to_string(na.ctx.FileStatus) + " " + std::to_string(na.ctx.AddressCount));
  return 0;
}
