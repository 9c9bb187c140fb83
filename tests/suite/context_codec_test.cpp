// The context file's codec: other programs' keys travel untouched, texts are
// byte-exact, and every kind of invalid context is refused with one line that
// names the field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/suite/context_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The order in which the encoder writes this program's 29 fields: a field found in the input keeps
// its place there, and the others follow the input's keys in this order.
const std::vector<std::string> kSuiteOrder = {
    "EditChars",     "EditMask",        "FieldWidth",       "ZoneTable",        "FieldRow",     "FieldCol",
    "FieldText",     "ReturnCode",      "HeaderName",       "HeaderDate",       "ControlText3", "ShipmentCount",
    "AddressCount",  "ControlText2",    "PresetAddMode",    "EditExitMode",     "EditCursor",   "PresetCustomerNo",
    "PresetTempMode", "ControlText6",   "TempAddressCount", "ControlText1",     "AddCancelled", "AddressFileName",
    "ControlFileName", "FileStatus",    "ErrorLocation",    "HighlightAttr",    "WindowAttr"};

std::vector<std::string> Keys(const Json& doc) {
  std::vector<std::string> keys;
  // ordered_json keeps members in the order they were inserted, so these are the keys as written
  // in the document.
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  return keys;
}

// On failure the error is recorded and a default context is returned, so the test runs on to its
// other checks.
suite::SuiteContext Decode(const std::string& json) {
  std::string error;
  auto context = suite::DecodeContext(json, "ctx.json", error);
  EXPECT_TRUE(context) << error;
  return context.value_or(suite::SuiteContext{});
}

TEST(ContextCodec, KeepsOtherProgramsKeysWithTheirValuesAndPlaces) {
  const Json foreignNested = Json::parse(R"({"z": 1, "a": [1, {"y": null, "b": true}], "m": {"q": 2.5, "c": "é"}})");
  const std::string input = R"({
    "MNState": {"z": 1, "a": [1, {"y": null, "b": true}], "m": {"q": 2.5, "c": "é"}},
    "FieldRow": 5,
    "Ratio": 0.1, "Nothing": null, "Flag": false, "List": [3, "x", [], {}],
    "HeaderName": "OLD",
    "Euro": "€ is fine in other programs' texts",
    "Big": 12345678901234567890, "Negative": -7, "Tiny": -1.5e-7
  })";
  // 11 keys are read, of which only FieldRow and HeaderName are this program's fields.
  suite::SuiteContext context = Decode(input);
  context.FieldRow = 9;
  context.HeaderName = "NEW";

  const Json out = Json::parse(suite::EncodeContext(context));
  // The 11 input keys keep their places, FieldRow and HeaderName among them, and the remaining 27
  // fields follow in suite order.
  std::vector<std::string> expected = {"MNState", "FieldRow", "Ratio", "Nothing", "Flag", "List",
                                       "HeaderName", "Euro", "Big", "Negative", "Tiny"};
  for (const std::string& name : kSuiteOrder)
    if (name != "FieldRow" && name != "HeaderName") expected.push_back(name);
  EXPECT_EQ(Keys(out), expected);

  // Equality of ordered_json objects compares their keys in order, nested
  // objects included.
  const Json in = Json::parse(input);
  for (const char* key : {"MNState", "Ratio", "Nothing", "Flag", "List", "Euro", "Big", "Negative", "Tiny"})
    EXPECT_EQ(out[key], in[key]) << key;
  EXPECT_EQ(Keys(out["MNState"]), Keys(foreignNested));
  // dump() writes members in their kept order, so the nested object must keep q before c.
  EXPECT_EQ(out["MNState"]["m"].dump(), foreignNested["m"].dump());
  EXPECT_EQ(out["FieldRow"], 9);
  EXPECT_EQ(out["HeaderName"], "NEW");
}

// Another program's value goes back as the text it was written as: a JSON
// document would round big and long numbers to a double, turn 1E2 into 100.0
// and -0 into 0, and rewrite a string's escapes; a number beyond any double,
// which the parser refuses, is no less JSON. Only the blanks between tokens
// go.
TEST(ContextCodec, OtherProgramsValuesKeepTheirExactText) {
  // A 400-digit integer lies beyond the largest double, so it exists only as text.
  const std::string digits400 = "9" + std::string(399, '0');
  const std::string nested = "[1e400, {\"x\": -1E+400, \"y\": \"1e400\"}, 2, -" + digits400 + "]";
  // The blanks after commas and colons go, while the number texts, exponent signs and the string
  // stay as written.
  const std::string nestedKept = "[1e400,{\"x\":-1E+400,\"y\":\"1e400\"},2,-" + digits400 + "]";
  struct Case {
    std::string written;
    std::string kept;
  } cases[] = {
      {"92612999897543581074711582", "92612999897543581074711582"},
      {"3.14159265358979323846", "3.14159265358979323846"},
      {"1e-400", "1e-400"},
      {"1e400", "1e400"},
      {"-1e400", "-1e400"},
      {digits400, digits400},
      {"1.5E+308999", "1.5E+308999"},
      {nested, nestedKept},
      {"-0", "-0"},
      {"1E2", "1E2"},
      {"18446744073709551616", "18446744073709551616"},
      {R"("\u00e9\/ caf\u00E9")", R"("\u00e9\/ caf\u00E9")"},
      {"{ \"b\" : [ 1.50 ,\n\t\"x y\" ], \"a\" : { } }", R"({"b":[1.50,"x y"],"a":{}})"},
      {R"({"a": 1, "a": 2})", R"({"a":1,"a":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // XTrack comes before FieldRow in the input, so it is the first member of the encoded output.
    suite::SuiteContext context = Decode(R"({"XTrack": )" + c.written + R"(, "FieldRow": 1})");
    context.FieldRow = 2;
    const std::string encoded = suite::EncodeContext(context);
    // The encoder writes one member per line, indented by two blanks; rfind at 0 checks that the
    // output starts with this text.
    EXPECT_EQ(encoded.rfind(std::string("{\n  \"XTrack\": ") + c.kept + ",\n  \"FieldRow\": 2,", 0), 0u) << encoded;
    // The second decode reads the encoder's own output, so the kept text must survive being read
    // and written again.
    EXPECT_EQ(suite::ForeignFields(Decode(encoded)).at(0).second, c.kept) << "and again after a second trip";
  }
}

TEST(ContextCodec, MissingFieldsTakeZeroValuesAndAreAppendedInSuiteOrder) {
  // Zeta and Alpha are kept as foreign keys; WindowAttr and FieldText take the values given.
  suite::SuiteContext context = Decode(R"({"Zeta": 1, "WindowAttr": 31, "Alpha": [2], "FieldText": "AB"})");
  EXPECT_EQ(context.WindowAttr, 31);
  EXPECT_EQ(context.FieldText, "AB");
  EXPECT_EQ(context.FieldRow, 0);
  EXPECT_EQ(context.HeaderName, "");
  EXPECT_EQ(context.EditChars[30], "");
  EXPECT_EQ(context.ZoneTable, suite::ZoneTable{});
  // A default zone table has lower bounds 1 and 1000 values, 10 in each of its three dimensions.
  EXPECT_EQ(context.ZoneTable.lower, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(context.ZoneTable.values.size(), 1000u);

  const Json out = Json::parse(suite::EncodeContext(context));
  std::vector<std::string> expected = {"Zeta", "WindowAttr", "Alpha", "FieldText"};
  for (const std::string& name : kSuiteOrder)
    if (name != "WindowAttr" && name != "FieldText") expected.push_back(name);
  EXPECT_EQ(Keys(out), expected);
  // A missing zone table is written exactly as the one of a context made in memory.
  EXPECT_EQ(out["ZoneTable"].dump(), Json::parse(suite::EncodeContext(suite::SuiteContext{}))["ZoneTable"].dump());
  // A missing array field is written as 31 empty texts.
  EXPECT_EQ(out["EditMask"], Json(std::vector<std::string>(31, "")));
}

TEST(ContextCodec, AByteOrderMarkBeforeTheObjectIsPassedOver) {
  const suite::SuiteContext context = Decode("\xEF\xBB\xBF{\"Other\": 1, \"FieldRow\": 3}");
  EXPECT_EQ(context.FieldRow, 3);
  // The bytes before the brace are passed over and do not become part of the first key, which
  // stays "Other" with the value text "1".
  EXPECT_EQ(suite::ForeignFields(context), (std::vector<std::pair<std::string, std::string>>{{"Other", "1"}}));
}

TEST(ContextCodec, AKeyWrittenWithAnEscapeIsTheKeyItSpells) {
  // After unescaping, the first key is FieldRow and sets the field, and the second is stored as a
  // foreign key under its plain spelling.
  const suite::SuiteContext context = Decode(R"({"Field\u0052ow": 3, "O\u0074her": 1})");
  EXPECT_EQ(context.FieldRow, 3);
  EXPECT_EQ(suite::ForeignFields(context), (std::vector<std::pair<std::string, std::string>>{{"Other", "1"}}));
}

TEST(ContextCodec, ContextMadeInMemoryHasAllFieldsInSuiteOrder) {
  // With no input keys, the order is kSuiteOrder alone.
  EXPECT_EQ(Keys(Json::parse(suite::EncodeContext(suite::SuiteContext{}))), kSuiteOrder);
}

TEST(ContextCodec, EveryByteValueOfATextSurvivesTheFile) {
  // A text holds bytes; each byte is written as a code page 437 character in UTF-8 and read back
  // to the same byte.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  suite::SuiteContext context;
  context.FieldText = all;
  context.HeaderName = std::string("\0A\0", 3);  // NULs inside and at the ends
  for (int k = 0; k < 31; ++k) {
    // EditChars[k] holds the byte k*8 + 7 (7 to 247), and EditMask[k] holds bytes k*8 to k*8 + 7,
    // so the 31 masks cover bytes 0 to 247.
    context.EditChars[k] = std::string(1, static_cast<char>(k * 8 + 7));
    context.EditMask[k] = all.substr(k * 8, 8);
  }
  // The two ends of the 16-bit range that every integer field allows.
  context.FieldRow = -32768;
  context.FieldCol = 32767;

  TempDir dir;
  std::string error;
  ASSERT_TRUE(suite::WriteContextFile(dir.File("ctx.json"), context, error)) << error;
  const std::string text = ReadBytes(dir.File("ctx.json"));
  // Byte 0 must be escaped in JSON text.
  EXPECT_NE(text.find("\\u0000"), std::string::npos);
  EXPECT_NE(text.find("\xC3\xBC"), std::string::npos) << "0x81 is written as U+00FC";
  EXPECT_NE(text.find("\xE2\x94\x80"), std::string::npos) << "0xC4 is written as U+2500";

  auto back = suite::ReadContextFile(dir.File("ctx.json"), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->FieldText, all);
  EXPECT_EQ(back->HeaderName, context.HeaderName);
  EXPECT_EQ(back->EditChars, context.EditChars);
  EXPECT_EQ(back->EditMask, context.EditMask);
  EXPECT_EQ(back->FieldRow, -32768);
  EXPECT_EQ(back->FieldCol, 32767);
}

TEST(ContextCodec, ZoneTableWithOwnBoundsIsReadFirstIndexFastest) {
  // Bounds 0..10, -1..10 and 1..10: extents 11, 12, 10. Element (i, j, k) lies
  // at (k - 1) * 12 * 11 + (j + 1) * 11 + i.
  Json values = Json::array();
  for (int n = 0; n < 11 * 12 * 10; ++n) values.push_back(0);
  // (4, 2, 3) lies at 2 * 132 + 3 * 11 + 4 = 301.
  values[(3 - 1) * 132 + (2 + 1) * 11 + 4] = 7;          // (4, 2, 3)
  // 9 * 132 + 11 * 11 + 10 = 1319, the last of the 11 * 12 * 10 = 1320 values.
  values[(10 - 1) * 132 + (10 + 1) * 11 + 10] = -32768;  // (10, 10, 10), the last
  Json doc = {{"ZoneTable", {{"lower", {0, -1, 1}}, {"extent", {11, 12, 10}}, {"values", values}}}};
  const suite::SuiteContext context = Decode(doc.dump());
  EXPECT_EQ(context.ZoneTable.At(4, 2, 3), 7);
  // The same numbers in another order read 0, which shows that the first index runs fastest.
  EXPECT_EQ(context.ZoneTable.At(3, 2, 4), 0);
  EXPECT_EQ(context.ZoneTable.At(2, 4, 3), 0);
  EXPECT_EQ(context.ZoneTable.At(10, 10, 10), -32768);
  // Each index lies within its own dimension's bounds: 0..10, -1..10 and 1..10.
  EXPECT_TRUE(context.ZoneTable.Admits(10, 1, 10));

  const Json out = Json::parse(suite::EncodeContext(context));
  // ordered_json equality also compares member order, so lower, extent and values come back in
  // that order.
  EXPECT_TRUE(out["ZoneTable"] == doc["ZoneTable"]) << "written back as read";
}

struct InvalidCase {
  const char* what;
  std::string content;
  std::string expected;  // a part of the error line after "ctx.json: "
};

Json ZoneTable(Json lower, Json extent, Json values) {
  return {{"ZoneTable", {{"lower", lower}, {"extent", extent}, {"values", values}}}};
}

std::vector<InvalidCase> InvalidCases() {
  const Json thousand = std::vector<int>(1000, 0);
  Json badValue = thousand;
  // 40000 is beyond the 16-bit range, as is -40000 at the last index below.
  badValue[17] = 40000;
  Json textValue = thousand;
  textValue[17] = "x";
  Json nestedValue = thousand;
  nestedValue[3] = {1};
  Json lowValue = thousand;
  lowValue[999] = -40000;
  // The zone table's values are read as bare numbers until one is not an
  // integer; its key and the table's may each be written twice.
  const std::string zoneHead = R"({"ZoneTable": {"lower": [1,1,1], "extent": [10,10,10], )";
  // The second "values" replaces the valid array, so the table is refused for having a number
  // there.
  const std::string valuesTwice = zoneHead + R"("values": )" + thousand.dump() + R"(, "values": 5}})";
  // The first array's "x" would be refused, but the later key replaces that array, so the error
  // named is the later array's 40000 at index 17.
  const std::string laterValuesBare = zoneHead + R"("values": [1, "x"], "values": )" + badValue.dump() + "}}";
  // The second ZoneTable replaces the first as a whole, and the empty object lacks "lower".
  const std::string tableTwice = zoneHead + R"("values": )" + thousand.dump() + R"(}, "ZoneTable": {}})";
  Json texts31WithBad = std::vector<std::string>(31, "");
  // U+0100 is outside code page 437; the error counts this first character of element 30 as
  // position 1.
  texts31WithBad[30] = "\u0100";
  Json texts31WithNumber = std::vector<std::string>(31, "");
  texts31WithNumber[5] = 7;
  // Characters are counted from 1 and array elements from 0: the euro sign is character 3 of
  // "AB€", and the NUL after the 19-character "/srv/na/ADDRESS.DAT" is character 20.
  return {
      {"integer too large", R"({"FieldRow": 40000})", R"(field "FieldRow": 40000 is out of range (-32768 to 32767))"},
      {"integer too small", R"({"AddressCount": -32769})", R"(field "AddressCount": -32769 is out of range)"},
      {"huge integer", R"({"WindowAttr": 18446744073709551615})", R"(field "WindowAttr": 18446744073709551615 is out)"},
      {"integer as text", R"({"FieldWidth": "5"})", R"(field "FieldWidth": "5" is not an integer)"},
      {"integer as float", R"({"FieldWidth": 5.0})", R"(field "FieldWidth": 5.0 is not an integer)"},
      {"integer as boolean", R"({"PresetAddMode": true})", R"(field "PresetAddMode": true is not an integer)"},
      {"text as number", R"({"HeaderName": 12})", R"(field "HeaderName": 12 is not a string)"},
      {"text as null", R"({"ErrorLocation": null})", R"(field "ErrorLocation": null is not a string)"},
      {"character outside code page 437", R"({"HeaderName": "AB€"})",
       R"(field "HeaderName": character U+20AC at position 3 is not in code page 437)"},
      {"array element outside code page 437", Json{{"EditMask", texts31WithBad}}.dump(),
       R"(field "EditMask": element 30: character U+0100 at position 1 is not in code page 437)"},
      {"array of 30 texts", Json{{"EditChars", std::vector<std::string>(30, "")}}.dump(),
       R"(field "EditChars": has 30 elements, expected 31)"},
      {"array element not a text", Json{{"EditChars", texts31WithNumber}}.dump(),
       R"(field "EditChars": element 5: 7 is not a string)"},
      {"text instead of array", R"({"EditChars": "ABC"})", R"(field "EditChars": "ABC" is not an array of 31 strings)"},
      {"zone table not admitting 1", ZoneTable({2, 1, 1}, {10, 10, 10}, thousand).dump(),
       R"(field "ZoneTable": does not admit the indexes 1 to 10 in dimension 1 (lower 2, extent 10))"},
      {"zone table not admitting 10", ZoneTable({1, 1, 1}, {10, 9, 10}, std::vector<int>(900, 0)).dump(),
       R"(field "ZoneTable": does not admit the indexes 1 to 10 in dimension 2 (lower 1, extent 9))"},
      {"zone table too few values", ZoneTable({1, 1, 1}, {10, 10, 10}, std::vector<int>(999, 0)).dump(),
       R"(field "ZoneTable": "values" is not an array of 1000 integers (10 x 10 x 10))"},
      {"zone table value out of range", ZoneTable({1, 1, 1}, {10, 10, 10}, badValue).dump(),
       R"(field "ZoneTable": "values"[17]: 40000 is out of range)"},
      {"zone table value as text", ZoneTable({1, 1, 1}, {10, 10, 10}, textValue).dump(),
       R"(field "ZoneTable": "values"[17]: "x" is not an integer)"},
      {"zone table value as array", ZoneTable({1, 1, 1}, {10, 10, 10}, nestedValue).dump(),
       R"(field "ZoneTable": "values"[3]: [1] is not an integer)"},
      {"zone table last value too small", ZoneTable({1, 1, 1}, {10, 10, 10}, lowValue).dump(),
       R"(field "ZoneTable": "values"[999]: -40000 is out of range)"},
      {"zone table values replaced by a number", valuesTwice,
       R"(field "ZoneTable": "values" is not an array of 1000 integers)"},
      {"zone table values replaced", laterValuesBare, R"(field "ZoneTable": "values"[17]: 40000 is out of range)"},
      {"zone table replaced", tableTwice, R"(field "ZoneTable": "lower" is missing)"},
      {"zone table zero extent", ZoneTable({1, 1, 1}, {10, 0, 10}, Json::array()).dump(),
       R"(field "ZoneTable": "extent"[1]: 0 is out of range (1 to 32767))"},
      {"zone table short bounds", ZoneTable({1, 1}, {10, 10, 10}, thousand).dump(),
       R"(field "ZoneTable": "lower": [1,1] is not an array of 3 integers)"},
      {"zone table without values", R"({"ZoneTable": {"lower": [1,1,1], "extent": [10,10,10]}})",
       R"(field "ZoneTable": "values" is missing)"},
      {"zone table with a stray key", R"({"ZoneTable": {"lower": [1,1,1], "extent": [10,10,10], "values": [], "x": 1}})",
       R"(field "ZoneTable": unknown key "x")"},
      {"zone table as array", R"({"ZoneTable": [1, 2]})", R"(field "ZoneTable": [1,2] is not an object)"},
      {"not JSON", "FieldRow = 5\n", "not valid JSON: parse error at line 1, column 1"},
      {"truncated", R"({"FieldRow": 5, "Head)", "not valid JSON: parse error at line 1"},
      {"empty file", "", "not valid JSON"},
      // Another program's number beyond a double is kept; one of ours is wrong.
      {"number beyond a double", R"({"Other": 1e400, "FieldRow": -31e32583})",
       R"(field "FieldRow": -31e32583 is out of range)"},
      {"zone table value beyond a double", ZoneTable({1, 1, 1}, {10, 10, 10}, thousand).dump().replace(60, 1, "1e400"),
       R"(field "ZoneTable": 1e400 is out of range)"},
      {"integer of 400 digits", R"({"Other": 1, "FieldWidth": )" + std::string(400, '7') + "}",
       R"(field "FieldWidth": 7777777777777777777777777777777777777... is out of range)"},
      // Read past a number beyond a double, the text keeps its columns.
      {"not JSON after a number beyond a double", R"({"Other": 1e400, "FieldRow" 1})",
       "not valid JSON: parse error at line 1, column 29"},
      {"a number beyond a double just after another", R"({"Other": -48-1E+400631})",
       "not valid JSON: parse error at line 1"},
      // The system would read a file's name only up to the NUL.
      {"NUL in the address file's name", R"({"AddressFileName": "/srv/na/ADDRESS.DAT\u0000.bak"})",
       R"(field "AddressFileName": character U+0000 at position 20 cannot be in a file name)"},
      {"NUL in the control file's name", R"({"ControlFileName": "\u0000"})",
       R"(field "ControlFileName": character U+0000 at position 1 cannot be in a file name)"},
      {"invalid UTF-8", "{\"HeaderName\": \"\xC4\"}", "not valid JSON"},
      {"array at the top", "[1, 2]", "not a JSON object but an array"},
      // Deep enough to overflow the stack when the value is copied or written back.
      {"nested 100,000 levels", R"({"Other": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "not valid JSON: nested deeper than 512 levels"},
  };
}

// Each case is written to one file in turn. The error must begin with the path and ": ", name the
// expected fault on a single line, and leave the file's bytes untouched.
TEST(ContextCodec, InvalidContextsNameTheFieldAndLeaveTheFileAlone) {
  TempDir dir;
  const std::string path = dir.File("ctx.json");
  for (const InvalidCase& c : InvalidCases()) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.content);
    std::string error;
    EXPECT_FALSE(suite::ReadContextFile(path, error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path), c.content);
  }
}

TEST(ContextCodec, BoundaryIntegersAreValid) {
  // -32768, 32767 and 0 lie on or inside the range bounds and are accepted.
  const suite::SuiteContext context = Decode(R"({"FieldRow": -32768, "FieldCol": 32767, "ShipmentCount": 0})");
  EXPECT_EQ(context.FieldRow, -32768);
  EXPECT_EQ(context.FieldCol, 32767);
}

// Only the top level's members are this program's fields, however another
// program's value is nested, and a key written twice takes its last value
// whatever the first was.
TEST(ContextCodec, FieldsAreTopLevelMembersAndAKeyWrittenTwiceTakesItsLastValue) {
  // The FieldRow, ZoneTable and FieldCol inside Other are part of a foreign value. The top-level
  // FieldRow "first" and the HeaderName array are not refused, because later members with the same
  // keys replace them.
  const suite::SuiteContext context = Decode(
      R"({"Other": {"FieldRow": "not ours", "ZoneTable": [1], "x": [{"FieldCol": {}}]}, "FieldRow": "first",)"
      R"( "HeaderName": ["x", {"y": 1}], "FieldRow": 7, "HeaderName": "ACME", "FieldCol": 3})");
  EXPECT_EQ(context.FieldRow, 7);
  EXPECT_EQ(context.FieldCol, 3);
  EXPECT_EQ(context.HeaderName, "ACME");
}

// Only a regular file of at most 16 MiB is read, and whatever else stands at
// the path is refused at once: a pipe without a writer must not block the open,
// and /dev/zero must not be read without end.
TEST(ContextCodec, OnlyABoundedRegularFileIsRead) {
  TempDir dir;
  const std::string pipe = dir.File("pipe.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string large = dir.File("large.json");
  WriteBytes(large, "{}");
  // One byte past the bound: 16777217 bytes against 16777216.
  fs::resize_file(large, suite::kMaxContextBytes + 1);  // sparse: costs no disk

  struct Case {
    std::string path;
    std::string error;  // after "PATH: "
  } cases[] = {
      {dir.File("missing.json"), "cannot open: No such file or directory"},
      {dir.path().string(), "a folder, not a regular file"},
      {pipe, "a named pipe, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {large, "16777217 bytes, more than a context file may hold (16777216)"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each path is refused before its content is read: a pipe does not block and /dev/zero is not
    // read at all.
    EXPECT_FALSE(suite::ReadContextFile(c.path, error)) << c.path;
    EXPECT_EQ(error, c.path + ": " + c.error);
  }

  // The bound itself is a valid size.
  const std::string full = dir.File("full.json");
  std::string text = R"({"Pad": 0})";
  // Trailing blanks are valid JSON, so a file of exactly the bound is read.
  text.resize(suite::kMaxContextBytes, ' ');
  WriteBytes(full, text);
  std::string error;
  EXPECT_TRUE(suite::ReadContextFile(full, error)) << error;
}

// A context reached through a symbolic link remembers the file itself, so that
// it is written back there even if the link is pointed elsewhere meanwhile.
TEST(ContextCodec, ReadingResolvesASymbolicLinkOnce) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  WriteBytes(dir.File("real/ctx.json"), "{}");
  fs::create_symlink("real/ctx.json", dir.path() / "link.json");
  std::string error;
  const auto context = suite::ReadContextFile(dir.File("link.json"), error);
  ASSERT_TRUE(context) << error;
  // The context's file is the canonical path of the link's target, not the link.
  EXPECT_EQ(context->file, fs::canonical(dir.path() / "real/ctx.json").string());

  // Given by a relative name, the file is still found after a change of directory.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto relative = suite::ReadContextFile("link.json", error);
  // Restored before the assertion below, which returns early when it fails, so later tests run in
  // the original directory.
  fs::current_path(before);
  ASSERT_TRUE(relative) << error;
  // The relative name resolves to the same absolute file.
  EXPECT_EQ(relative->file, context->file);
}

TEST(ContextCodec, ForeignFieldsCanBeReadAndSetButNotOurOwn) {
  suite::SuiteContext context = Decode(R"({"A": {"b": 1}, "FieldRow": 2, "C": "x"})");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // Each foreign key comes with its value's compact JSON text, in document order. This program's
  // own fields do not appear.
  EXPECT_EQ(suite::ForeignFields(context), (Fields{{"A", R"({"b":1})"}, {"C", R"("x")"}}));

  suite::SetForeignField(context, "A", "null");
  // An existing foreign key is replaced in its place, and a new one is appended after the others.
  suite::SetForeignField(context, "D", R"(["y"])");
  EXPECT_EQ(suite::ForeignFields(context), (Fields{{"A", "null"}, {"C", R"("x")"}, {"D", R"(["y"])"}}));
  EXPECT_EQ(context.FieldRow, 2);
  // FieldRow stays second, after A, where it stood in the input.
  EXPECT_EQ(Keys(Json::parse(suite::EncodeContext(context)))[1], "FieldRow");

  // A name of this program's own fields, or a value that is not valid JSON, is refused with
  // std::invalid_argument.
  EXPECT_THROW(suite::SetForeignField(context, "FieldRow", "3"), std::invalid_argument);
  EXPECT_THROW(suite::SetForeignField(context, "E", "{oops"), std::invalid_argument);

  suite::SuiteContext fresh;
  suite::SetForeignField(fresh, "MNLastRequest", R"("maintain")");
  // In a fresh context the foreign key comes before all 29 fields.
  EXPECT_EQ(Keys(Json::parse(suite::EncodeContext(fresh)))[0], "MNLastRequest");
}

}  // namespace
