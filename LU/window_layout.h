// Where the lookup window lies on the screen, what its fixed texts say, and the
// part of the address record that it reads.
#pragma once

#include <string_view>

#include "record/address_record.h"

namespace lu {

// A list line shows three of the address record's fields.
inline constexpr RecordField kCustNo = FieldOf(AddressField::CustNo);
inline constexpr RecordField kName = FieldOf(AddressField::Name);
inline constexpr RecordField kAbbrevName = FieldOf(AddressField::AbbrevName);
// Key 1 (kAbbrevNameKey), the abbreviated name, orders the list.
inline constexpr int kKeyLength = kAbbrevName.width;

inline constexpr int kListRows = 8;

// Rows and columns 1-based. The saved block reaches one row below the frame.
inline constexpr int kTop = 10, kLeft = 15, kRight = 64;
inline constexpr int kDividerRow = 20, kFrameBottom = 22, kSavedBottom = 23;
inline constexpr int kSavedCells = (kSavedBottom - kTop + 1) * (kRight - kLeft + 1);
inline constexpr int kDoubleLines = 2;

inline constexpr int kTextCol = kLeft + 1;
inline constexpr int kLineWidth = kRight - kLeft - 1;
inline constexpr int kHeadingRow = 11;
inline constexpr int kFooterRow = 21;
inline constexpr int ScreenRowOf(int listRow) { return kHeadingRow + listRow; }

inline constexpr std::string_view kHeading = " Cust No. Customer Name                 Abbrev. ";
// The footer opens with " Use ", a down and an up arrow (code page 437).
inline constexpr std::string_view kFooterHead = " Use \x19\x18";
inline constexpr std::string_view kSelectFooterTail = " PgDn PgUp ENTER to select ESCAPE to exit";
inline constexpr std::string_view kBrowseFooterTail = " PgDn PgUp, press ESCAPE to exit.        ";

static_assert(kLineWidth == 48);
static_assert(kHeading.size() == kLineWidth);
static_assert(kFooterHead.size() + kSelectFooterTail.size() == kLineWidth);
static_assert(kFooterHead.size() + kBrowseFooterTail.size() == kLineWidth);
static_assert(1 + kCustNo.width + 3 + kName.width + 1 + kAbbrevName.width + 1 == kLineWidth);

}  // namespace lu
