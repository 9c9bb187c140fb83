// The address file's operations: count, open, read by key, read on in key
// order with wrap-around, test for a key, insert, update, delete, close.
//
// Every operation but the count works through RecordManagerCall on one record
// buffer and copies between it and the working copy CurrentAddress, always on
// key 0. A status that an operation does not expect puts its location tag into
// ErrorLocation and ends the run with the transfer to "ST"; only the insert and
// the delete report it instead, for their caller keeps the address count and
// must put it back first.
//
//   LocationTag  Operation and step
//   NA3358       OpenAddressFile; CountAddresses, open
//   NA3364       ReadAddress (also inside ReadNextAddress); CountAddresses, stat
//   NA3583       ReadNextAddress, Get Next
//   NA3593       ReadNextAddress, Get First after the end of the file
//   NA3608       AddressExists
//   NA3629       UpdateAddress
//   NA3639       TryInsertAddress
//   NA3653       TryDeleteAddress
//   NA3668       ReadAddressAtOrAfter
//   NA3677       CloseAddressFile
//   NA13677      CountAddresses, close
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "NA/storage/shipping_address.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/suite_context.h"
#include "record_manager_call/record_manager_call.h"

class AddressFile {
 public:
  // Works on the context (AddressFileName, FileStatus, ErrorLocation) and the
  // working copy that the program shares.
  AddressFile(suite::SuiteContext& ctx, rm::RecordManager* manager, WorkingAddress& current)
      : ctx_(ctx), manager_(manager), current_(current) {}
  AddressFile(const AddressFile&) = delete;
  AddressFile& operator=(const AddressFile&) = delete;

  // AddressCount := the record count of the record manager's statistics of
  // the file, its low 16 bits read as a signed number. The file is opened on a
  // position block of the count's own and closed again.
  void CountAddresses();

  // Opens AddressFileName on the address file's own position block.
  void OpenAddressFile();
  // Reads the record of CustNo; the caller has made sure with AddressExists
  // that it is on file.
  void ReadAddress();
  // Reads the record after the current one, or the first after the last.
  void ReadNextAddress();
  // True when CustNo is on file; nothing else changes.
  [[nodiscard]] bool AddressExists();
  // Rewrites the record last read with the eight fields after CustNo.
  void UpdateAddress();
  // Adds CurrentAddress; removes the record last read. A failure is only
  // reported: false, with ErrorLocation and FileStatus set, and no transfer.
  [[nodiscard]] bool TryInsertAddress();
  [[nodiscard]] bool TryDeleteAddress();
  // Reads the first record at or after CustNo, else the first record: true. On
  // a file with no record at all it reads nothing: false.
  [[nodiscard]] bool ReadAddressAtOrAfter();
  // Closes what OpenAddressFile opened.
  void CloseAddressFile();

  std::array<char, kShippingAddressLength> RecordBuffer{};
  std::string KeyBuffer;
  std::array<char, rm::kPositionBlockSize> AddressPosition{};

 private:
  // FileStatus := the status of `operation` on key 0.
  void Call(std::int16_t operation);
  void KeyFromCustNo();
  void CopyRecordToCurrent();
  void CopyCurrentToRecord(bool withCustNo);

  suite::SuiteContext& ctx_;
  rm::RecordManager* manager_;
  WorkingAddress& current_;
  RecordManagerHandle calls_{manager_, AddressPosition, RecordBuffer, KeyBuffer};
};
