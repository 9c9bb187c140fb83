// One station of the stations benchmark: the real program in a
// pseudo-terminal of 80 x 25 of its own, as an operator's terminal runs it,
// the keys of what an operator does planned ahead, and what it answered.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace stations {

using Clock = std::chrono::steady_clock;

enum Kind { kEnterActivity, kRead, kConfirm, kF10, kPgDn, kLeaveWindow, kInquiryStep, kOther, kKinds };
constexpr std::array<const char*, kKinds> kKindNames = {"enter", "read",         "confirm",      "F10",
                                                        "PgDn",  "leave_window", "inquiry_step", "other"};

inline const char* const kEsc = "\x1b";
inline const char* const kEnter = "\r";
inline const char* const kF10Bytes = "\x1b[21~";
inline const char* const kPgDnBytes = "\x1b[6~";
inline const char* const kPgUpBytes = "\x1b[5~";

struct Step {
  std::string bytes;
  Kind kind;
  bool typed;             // a character typed into a field: a short think time
  std::string name = "";  // for the slow link's report
};

class Station {
 public:
  Station(int index, std::string na, std::string context, unsigned seed, int records)
      : index_(index), na_(std::move(na)), context_(std::move(context)), random_(seed), records_(records) {}
  ~Station() { Stop(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Starts the program; its start-up is the first key to be answered.
  void Start();
  void Stop();

  // Reads what the program wrote; false at the end of its output.
  bool Drain();
  // The program has read every key and waits for the next one, and all it
  // wrote has been read.
  bool Settled() const;
  // The name of the program the station runs now (NA, or ST after a handover).
  std::string Program() const;
  // The file status the program left in its context before it handed over.
  std::string ContextStatus() const;

  // The keys of one more thing an operator does, from the menu back to it.
  void PlanCycle(bool windowOnly = false);
  void Plan(std::vector<Step> steps);
  bool HasNext() const { return next_ < steps_.size(); }
  const Step& NextStep() const { return steps_[next_]; }
  void SendNext(bool measured);
  // Think time before the next key.
  Clock::duration Think(bool burst);

  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  bool pending() const { return pending_; }
  void Answered() { pending_ = false; }
  bool measured() const { return measured_; }
  bool answering() const { return answering_; }
  Kind kind() const { return kind_; }
  Clock::time_point sent() const { return sent_; }
  Clock::time_point lastOutput() const { return lastOutput_; }
  int index() const { return index_; }
  const std::string& screenTail() const { return screen_; }
  const std::string& customer() const { return customer_; }

 private:
  int index_;
  std::string na_, context_;
  std::mt19937 random_;
  int records_;
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool pending_ = false, measured_ = false, answering_ = false;
  Kind kind_ = kOther;
  Clock::time_point sent_, lastOutput_;
  std::string screen_;
  std::string customer_;  // of the cycle under way
};

}  // namespace stations
