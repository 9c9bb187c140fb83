// The fields of SuiteContext with their names, in the suite's order: the one
// list that the reader, the writer and the field-name check walk through.
#pragma once

#include <string_view>

#include "platform/suite/suite_context.h"

namespace suite {

// Calls visit(name, member) for every field, in the suite's order. Works for a
// const and a mutable context alike.
template <typename Context, typename Visit>
void ForEachField(Context& c, Visit&& visit) {
  visit(std::string_view("EditChars"), c.EditChars);
  visit(std::string_view("EditMask"), c.EditMask);
  visit(std::string_view("FieldWidth"), c.FieldWidth);
  visit(std::string_view("ZoneTable"), c.ZoneTable);
  visit(std::string_view("FieldRow"), c.FieldRow);
  visit(std::string_view("FieldCol"), c.FieldCol);
  visit(std::string_view("FieldText"), c.FieldText);
  visit(std::string_view("ReturnCode"), c.ReturnCode);
  visit(std::string_view("HeaderName"), c.HeaderName);
  visit(std::string_view("HeaderDate"), c.HeaderDate);
  visit(std::string_view("ControlText3"), c.ControlText3);
  visit(std::string_view("ShipmentCount"), c.ShipmentCount);
  visit(std::string_view("AddressCount"), c.AddressCount);
  visit(std::string_view("ControlText2"), c.ControlText2);
  visit(std::string_view("PresetAddMode"), c.PresetAddMode);
  visit(std::string_view("EditExitMode"), c.EditExitMode);
  visit(std::string_view("EditCursor"), c.EditCursor);
  visit(std::string_view("PresetCustomerNo"), c.PresetCustomerNo);
  visit(std::string_view("PresetTempMode"), c.PresetTempMode);
  visit(std::string_view("ControlText6"), c.ControlText6);
  visit(std::string_view("TempAddressCount"), c.TempAddressCount);
  visit(std::string_view("ControlText1"), c.ControlText1);
  visit(std::string_view("AddCancelled"), c.AddCancelled);
  visit(std::string_view("AddressFileName"), c.AddressFileName);
  visit(std::string_view("ControlFileName"), c.ControlFileName);
  visit(std::string_view("FileStatus"), c.FileStatus);
  visit(std::string_view("ErrorLocation"), c.ErrorLocation);
  visit(std::string_view("HighlightAttr"), c.HighlightAttr);
  visit(std::string_view("WindowAttr"), c.WindowAttr);
}

}  // namespace suite
