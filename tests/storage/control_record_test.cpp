/*
 * Tests StoreControlRecord, which writes seven counts and texts of the suite context into the
 * third 128-byte record of the control file, and DecimalText, which renders the counts as text.
 * The Write helpers turn its boolean answer into the program's next step, "" or "ST". The deepest
 * helper takes a FileCalls object, so a test can put FailingFileCalls in place of the system calls
 * and make one chosen call fail. Each case builds a fresh ProgramFixture, whose context and
 * control file the write works on, and then checks the file's bytes, FileStatus and ErrorLocation.
 */
#include "NA/storage/control_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/failing_file_calls.h"
#include "tests/support/program_fixture.h"

namespace {

// "" when the write succeeded, "ST" where the program goes on its failure;
// `why` what the failure was.
std::string Write(suite::SuiteContext& ctx, posix::FileCalls& calls, std::string& why) {
  // StoreControlRecord fills `why` with the failure's words; the overloads below drop them.
  return StoreControlRecord(ctx, calls, why) ? "" : "ST";
}

std::string Write(suite::SuiteContext& ctx, posix::FileCalls& calls) {
  std::string why;
  return Write(ctx, calls, why);
}

// The real system calls, so the write reaches the fixture's control file on disk.
std::string Write(suite::SuiteContext& ctx) {
  posix::SystemFileCalls calls;
  return Write(ctx, calls);
}

// A number that is not negative gets a blank where a minus sign would stand, so " 42" and "-7"
// both start in the same column.
TEST(ControlRecord, DecimalText) {
  EXPECT_EQ(DecimalText(42), " 42");
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(-7), "-7");
  EXPECT_EQ(DecimalText(-32768), "-32768");
}

TEST(ControlRecord, WritesTheSevenFieldsOfRecord3AndNothingElse) {
  struct Case {
    int shipments, addresses, temporary;
    std::string text1, text2, text3, text6;
    std::string fields;  // the first 46 bytes of record 3
  };
  // The field widths are 2, 8, 13, 5, 8, 6 and 4 bytes, 46 in all. In the second case every value
  // is too long and is cut to its width: "ABC" becomes "AB", the 15-character text3 keeps 13,
  // 12345 becomes " 1234" and 1000 becomes " 100".
  const std::vector<Case> cases = {
      {0, 123, 0, "AB", "", "CONTROL", "X",
       "AB" "        " "CONTROL      " " 0   " " 123    " "X     " " 0  "},
      {12345, -5, 1000, "ABC", "12345678", "123456789012345", "1234567",
       "AB" "12345678" "1234567890123" " 1234" "-5      " "123456" " 100"},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    f.ctx.ShipmentCount = static_cast<suite::Int>(c.shipments);
    f.ctx.AddressCount = static_cast<suite::Int>(c.addresses);
    f.ctx.TempAddressCount = static_cast<suite::Int>(c.temporary);
    f.ctx.ControlText1 = c.text1;
    f.ctx.ControlText2 = c.text2;
    f.ctx.ControlText3 = c.text3;
    f.ctx.ControlText6 = c.text6;
    ASSERT_EQ(Write(f.ctx), "");
    ASSERT_EQ(c.fields.size(), 46u);
    // Records 1, 2 and 4 and the last 82 bytes of record 3 keep the fixture's fill, so only bytes
    // 256 to 301 may change.
    const std::string expected =
        std::string(128, 'a') + std::string(128, 'b') + c.fields + std::string(128 - 46, 'c') + std::string(128, 'd');
    EXPECT_EQ(f.ControlFileBytes(), expected) << c.addresses;
  }
}

TEST(ControlRecord, AShortFileIsExtendedWithBlanks) {
  ProgramFixture f;
  // 130 bytes: record 1 and the first two bytes of record 2.
  std::ofstream(f.controlFile, std::ios::binary | std::ios::trunc) << std::string(128, 'a') << "bb";
  f.ctx.AddressCount = 7;
  ASSERT_EQ(Write(f.ctx), "");
  const std::string bytes = f.ControlFileBytes();
  ASSERT_EQ(bytes.size(), 3u * 128);
  EXPECT_EQ(bytes.substr(0, 130), std::string(128, 'a') + "bb");
  // The missing rest of record 2, bytes 130 to 255, is written as blanks.
  EXPECT_EQ(bytes.substr(130, 126), std::string(126, ' '));
  // AddressCount starts at byte 28 of record 3, after widths 2 + 8 + 13 + 5.
  EXPECT_EQ(bytes.substr(256 + 28, 8), " 7      ");
  EXPECT_EQ(bytes.substr(256 + 46), std::string(128 - 46, ' '));
}

TEST(ControlRecord, AMissingFileGoesToStatusWith12) {
  ProgramFixture f;
  f.ctx.ControlFileName = f.dir.File("NOSUCH.DAT");
  // A missing file gives status 12, while the other failures in this file give 2.
  EXPECT_EQ(Write(f.ctx), "ST");
  EXPECT_EQ(f.ctx.ErrorLocation, "NA3690");
  EXPECT_EQ(f.ctx.FileStatus, 12);
}

// Each system call of the write failing in turn: the transfer to "ST" with
// NA3690 and the status the suite expects, no descriptor left open, and the
// file as it was unless the failure came after the write itself.
TEST(ControlRecord, AFailingCallGoesToStatusWithNA3690) {
  using Call = FailingFileCalls::Call;
  struct Case {
    const char* name;
    Call call;
    int error;
    bool shortFile;  // one record and a bit, so that the write extends it
    int status;      // 0: the write goes through
    bool written;    // record 3 on file afterwards holds the new count
  };
  // Only ENOENT at open gives 12. An EINTR read is read again and succeeds. A failing fsync or
  // close comes after pwrite, so the new count is already on file even though the transfer to ST
  // happens.
  const Case cases[] = {
      {"open, missing", Call::Open, ENOENT, false, 12, false},
      {"open, denied", Call::Open, EACCES, false, 2, false},
      {"open, read-only file system", Call::Open, EROFS, false, 2, false},
      {"open, a directory", Call::Open, EISDIR, false, 2, false},
      {"read", Call::PRead, EIO, false, 2, false},
      {"read interrupted, and read again", Call::PRead, EINTR, false, 0, true},
      {"size", Call::Size, EIO, false, 2, false},
      {"write, disk full", Call::PWrite, ENOSPC, false, 2, false},
      {"write, disk full, the file short", Call::PWrite, ENOSPC, true, 2, false},
      {"write, I/O error", Call::PWrite, EIO, false, 2, false},
      {"sync", Call::FSync, EIO, false, 2, true},
      {"close", Call::Close, EIO, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f;
    // A 130-byte file makes pwrite extend it, so a failed extension must leave it at its old
    // length.
    if (c.shortFile) std::ofstream(f.controlFile, std::ios::binary | std::ios::trunc) << std::string(130, 'a');
    const std::string before = f.ControlFileBytes();
    f.ctx.AddressCount = 7;
    // Starts at 0, so a 0 afterwards means the write set no failure status.
    f.ctx.FileStatus = 0;
    FailingFileCalls calls;
    // Only the first call of that kind fails; the read repeated after EINTR goes through.
    calls.FailNth(c.call, 1, c.error);

    std::string why;
    EXPECT_EQ(Write(f.ctx, calls, why), c.status == 0 ? "" : "ST");
    EXPECT_EQ(f.ctx.FileStatus, c.status);
    if (c.status != 0) {
      EXPECT_EQ(why, std::strerror(c.error)) << "the system's words for the log";
    }
    EXPECT_EQ(f.ctx.ErrorLocation, c.status == 0 ? "" : "NA3690");
    // Counted even when close itself fails, so the descriptor must not be kept for a retry.
    EXPECT_EQ(calls.OpenCount(), 0) << "a descriptor left open";
    const std::string after = f.ControlFileBytes();
    if (c.written) {
      EXPECT_EQ(after.substr(256 + 28, 8), " 7      ");
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

TEST(ControlRecord, AnUnwritableFileGoesToStatusWith2) {
  ProgramFixture f;
  // A directory cannot be opened for writing, even by root.
  f.ctx.ControlFileName = f.dir.path().string();
  EXPECT_EQ(Write(f.ctx), "ST");
  EXPECT_EQ(f.ctx.ErrorLocation, "NA3690");
  EXPECT_EQ(f.ctx.FileStatus, 2);
}

}  // namespace
