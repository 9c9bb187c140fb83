// The program's working copy of one address. The record itself is described
// in record/address_record.h, the texts of its fixed-width fields in
// record/fixed_text.h.
#pragma once

#include <array>
#include <string>

#include "record/address_record.h"
#include "record/fixed_text.h"

// The working copy: nine texts of variable length, named and ordered like the
// record's fields.
struct WorkingAddress {
  std::string CustNo, Name, AbbrevName, Address1, Address2, City, State, Zip, CreditCode;

  // The fields in record order, for copying.
  std::array<std::string*, 9> Fields() {
    return {&CustNo, &Name, &AbbrevName, &Address1, &Address2, &City, &State, &Zip, &CreditCode};
  }
  friend bool operator==(const WorkingAddress&, const WorkingAddress&) = default;
};
