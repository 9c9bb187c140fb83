#include "NA/maintenance/address_form.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "LU/lookup_window.h"
#include "NA/flow/transfer_request.h"
#include "NA/maintenance/zip_check.h"
#include "console/message_line.h"
#include "record/credit_code.h"
#include "record/customer_number.h"

namespace {

constexpr int kValueCol = 31;

struct FormRow {
  int row;
  const char* label;  // from column 13
  const char* after;  // what follows the closing bracket on the same row
};

// The label rows, in the order of the record's fields, whose widths the
// brackets hold.
constexpr FormRow kRows[] = {
    {7, "Customer Number", ""},
    {8, "Name", ""},
    {9, "Abbrev. Name", ""},
    {10, "Address 1 ", ""},
    {11, "Address 2 ", ""},
    {12, "City", ""},
    {13, "State", ""},
    {14, "ZIP/Postal Code", ""},
    {16, "Credit Code", "   Non COD customer = 0 or blank"},
};
static_assert(std::size(kRows) == kShippingAddressFields.size());

int RowOf(AddressField field) { return kRows[static_cast<std::size_t>(field)].row; }
int WidthOf(AddressField field) { return FieldOf(field).width; }

struct CustomerPrompt {
  const char* prompt;
  bool browseOnly;  // the window shows, but a chosen number is not taken
  const char* failureTag;
};

CustomerPrompt PromptOf(Activity activity) {
  switch (activity) {
    case Activity::Add:
      return {"Press ESCAPE to Exit, F10 to view shipping addresses.", true, "LookUp-NA add"};
    case Activity::Modify:
      return {"Press ESCAPE to Exit, F10 to select shipping address.", false, "LookUp-NA mod"};
    case Activity::Inquiry:
    case Activity::Delete:
      break;
  }
  return {"Press ESCAPE to Exit, F10 to select shipping address.", false, "LookUp-inq"};
}

void WritePrompt(Console& con, const std::string& text) {
  con.Locate(24, 1);
  con.WriteIn(BrightColour, text);
}

// Sets up the field editor for one field of the form and runs it.
EditEnd EditFormField(NaState& na, int row, int width, const std::string& initial, EscKey esc = EscKey::ByExitMode) {
  na.ctx.FieldRow = static_cast<suite::Int>(row);
  na.ctx.FieldCol = kValueCol;
  na.ctx.FieldWidth = static_cast<suite::Int>(width);
  na.ctx.FieldText = initial;
  na.EditMaskText = std::string(static_cast<std::size_t>(width), 'A');
  return EditField(na.con, na.ctx, na.EditMaskText, esc);
}

// One data field of the entry: the value entered, or nothing when ESC ended
// the entry. F10 has no meaning here, the lookup window belongs to the
// customer-number prompt: rather than storing an empty value, the field is
// refused with a tone and edited again from its value before.
std::optional<std::string> EnterDataField(NaState& na, AddressField field, const std::string& initial) {
  const int row = RowOf(field), width = WidthOf(field);
  for (;;) {
    switch (EditFormField(na, row, width, initial)) {
      case EditEnd::Value:
        return na.ctx.FieldText;
      case EditEnd::Exit:
        return std::nullopt;
      case EditEnd::Lookup:
        break;
    }
    na.con.ShortTone();
    na.con.Locate(row, kValueCol);
    na.con.Write(LeftJustify(initial, static_cast<std::size_t>(width)));
  }
}

// ESC ended the entry in `field`, which keeps its value from before; what was
// typed there is not taken. The field is shown again as it will be stored, so
// that the confirmation which follows asks about what the screen shows.
void ShowKeptValue(NaState& na, AddressField field, const std::string& kept) {
  na.con.Locate(RowOf(field), kValueCol);
  na.con.Write(LeftJustify(kept, static_cast<std::size_t>(WidthOf(field))));
}

}  // namespace

void DrawAddressForm(NaState& na) {
  Console& con = na.con;
  const suite::SuiteContext& ctx = na.ctx;
  con.Locate(1, 1, 0);
  for (std::string* field : na.CurrentAddress.Fields()) *field = " ";
  con.Clear();

  con.Locate(1, 1);
  con.WriteIn(BrightColour, ctx.HeaderName, true);
  con.Locate(1, 61);
  con.Write("Date: ");
  con.WriteIn(BrightColour, ctx.HeaderDate, true);

  con.Locate(4, 56);
  con.WriteLine("Number of Addresses");
  con.Locate(5, 56);
  con.Write("on file: ");
  con.WriteInteger(ctx.AddressCount);

  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const FormRow& r = kRows[i];
    con.Locate(r.row, 7);
    std::string text = std::string(6, ' ') + r.label;
    text.resize(29 - 7 + 1, ' ');  // blanks up to column 29
    text += "[" + std::string(static_cast<std::size_t>(kShippingAddressFields[i].width), ' ') + "]" + r.after;
    con.WriteLine(text);
  }
  con.Locate(17, 7);
  con.WriteLine(std::string(29, ' ') + "COD only - check = 1");
  con.Locate(18, 7);
  con.WriteLine(std::string(29, ' ') + "COD only - cash  = 2");

  // The prompt alone tests PresetTempMode for "not 0"; every other test asks for
  // 1. A value other than 0 and 1 from the starting program thus shows the
  // preset prompt over an add that goes on as an ordinary one.
  const bool preset = ctx.PresetAddMode == 1 || ctx.PresetTempMode != 0;
  WritePrompt(con, preset ? "Press ESCAPE when entry is complete." : "Press ESCAPE to exit.");
}

PromptEnd EnterCustomerNumber(NaState& na, Activity activity, EscKey esc) {
  const CustomerPrompt p = PromptOf(activity);
  for (;;) {
    WritePrompt(na.con, p.prompt);
    const EditEnd end = EditFormField(na, RowOf(AddressField::CustNo), kCustNoWidth, "", esc);
    if (end == EditEnd::Exit) return PromptEnd::Escaped;
    if (end == EditEnd::Lookup) {
      if (p.browseOnly) na.LookupResult = LookupBrowseOnly;
      na.addressFile.CloseAddressFile();
      LookupEnvironment env{na.con, na.screenHelpers, na.recordManager};
      LookupAddress(env, na.LookupCustNo, na.ctx.HighlightAttr, na.ctx.WindowAttr, na.ctx.AddressFileName,
                    na.LookupResult);
      if (na.LookupResult == LookupFailed) {
        // ST reports the call that failed inside the window, not the
        // successful close before it.
        NoteFailure(na.ctx, p.failureTag, env.failedStatus);
        FailToStatus(na.ctx);
      }
      na.addressFile.OpenAddressFile();
      if (p.browseOnly || na.LookupResult != LookupChosen) continue;
      na.ctx.FieldText = na.LookupCustNo;
    }
    WritePrompt(na.con, "Press ESCAPE to Exit.                                ");
    return PromptEnd::Number;
  }
}

void NormaliseCustNo(NaState& na) {
  if (na.ctx.PresetAddMode == 1 || na.ctx.PresetTempMode == 1) return;
  na.ctx.FieldText = TrimLeft(TrimRight(na.CurrentAddress.CustNo));
  na.CurrentAddress.CustNo = RightJustify(na.ctx.FieldText, kCustNoWidth);
  na.con.Locate(RowOf(AddressField::CustNo), kValueCol);
  na.con.WriteIn(BrightColour, na.CurrentAddress.CustNo, true);
}

bool CheckReservedCustNo(NaState& na) {
  na.ctx.FieldText = std::string(TrimLeft(na.ctx.FieldText));
  return HasTemporaryPrefix(na.ctx.FieldText) && na.ctx.PresetTempMode == 0;
}

bool RequireInput(NaState& na) {
  if (!na.ctx.FieldText.empty()) return true;
  na.con.MessageText = "Input required.Press F1.";
  ShowError(na.con);
  return false;
}

void RefuseCustomerNumber(NaState& na, const std::string& message) {
  na.con.MessageText = message;
  ShowError(na.con);
  na.con.Locate(RowOf(AddressField::CustNo), kValueCol);
  na.con.WriteLine(std::string(kCustNoWidth, ' '));
}

void EnterAddressFields(NaState& na, Activity variant) {
  const bool add = variant == Activity::Add;
  WorkingAddress& a = na.CurrentAddress;
  // Each field takes what its entry returned; ESC in it leaves it as it was,
  // shown so, and ends the entry.
  auto enter = [&na](std::string& field, AddressField which, const std::string& initial) {
    std::optional<std::string> value = EnterDataField(na, which, initial);
    if (!value) {
      ShowKeptValue(na, which, field);
      return false;
    }
    field = std::move(*value);
    return true;
  };
  for (;;) {
    WritePrompt(na.con, "Press ESCAPE when entry is complete.");
    do {
      if (!enter(a.Name, AddressField::Name, a.Name)) return;
      std::string abbrev = a.AbbrevName;
      if (add) {
        for (int row = 19; row <= 22; ++row) {
          na.con.Locate(row, 1);
          na.con.WriteBlanks(80);
        }
        // The abbreviation proposed from the name, on every cycle.
        abbrev = a.Name.substr(0, static_cast<std::size_t>(WidthOf(AddressField::AbbrevName)));
        na.con.Locate(RowOf(AddressField::AbbrevName), kValueCol);
        na.con.Write(abbrev);
      }
      if (!enter(a.AbbrevName, AddressField::AbbrevName, abbrev)) return;
      if (!enter(a.Address1, AddressField::Address1, a.Address1)) return;
      if (!enter(a.Address2, AddressField::Address2, a.Address2)) return;
      if (!enter(a.City, AddressField::City, a.City)) return;
      if (!enter(a.State, AddressField::State, a.State)) return;
      do {
        if (!enter(a.Zip, AddressField::Zip, a.Zip)) return;
      } while (ZipNeedsReedit(na, variant));
      for (;;) {
        if (!enter(a.CreditCode, AddressField::CreditCode, a.CreditCode)) return;
        if (IsCreditCode(a.CreditCode)) break;
        na.con.ShortTone();
        a.CreditCode = " ";
        na.con.Locate(RowOf(AddressField::CreditCode), kValueCol);
        na.con.WriteLine(" ");
      }
    } while (!add);  // the modify entry goes on at the Name without the prompt
  }
}

void ShowAddress(NaState& na) {
  na.con.Locate(RowOf(AddressField::CustNo), kValueCol);
  na.con.WriteLine(na.CurrentAddress.CustNo);
  ShowAddressDetails(na);
}

void ShowAddressDetails(NaState& na) {
  auto fields = na.CurrentAddress.Fields();
  for (std::size_t i = 1; i < fields.size(); ++i) {
    na.con.Locate(kRows[i].row, kValueCol);
    na.con.WriteLine(*fields[i]);
  }
}

Step ReturnToMenu(NaState& na) {
  na.addressFile.CloseAddressFile();
  return Step::MainMenu;
}
