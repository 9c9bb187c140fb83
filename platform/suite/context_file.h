// The suite context file: one JSON object whose keys are the field names.
//
// Keys of other suite programs travel through this program untouched: they are
// kept, with their values and their places in the key order, in
// SuiteContext::original (the object as read) and put back when the context is
// written. Texts are code page 437 bytes inside the program and UTF-8 in the
// file, byte-exact for all 256 byte values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/suite/suite_context.h"

namespace suite {

// Parses a context from JSON text. On an invalid context returns nothing and
// sets `error` to one line that starts with `fileName` and names the field and
// the value at fault, e.g.
//   suite-context.json: field "FieldRow": 40000 is out of range (-32768 to 32767)
// Fields that are missing take their zero values.
std::optional<SuiteContext> DecodeContext(std::string_view json, std::string_view fileName, std::string& error);

// The context as JSON text: the keys of `original` in their order, with this
// program's fields put in where they were found and the missing ones appended
// in the suite's order, one key per line. Throws std::invalid_argument when
// `original` is neither empty nor a JSON object.
std::string EncodeContext(const SuiteContext& context);

// Reads and decodes a context file; an unreadable file is an error too.
std::optional<SuiteContext> ReadContextFile(const std::string& path, std::string& error);

// Encodes the context and replaces the file atomically (see atomic_file.h).
bool WriteContextFile(const std::string& path, const SuiteContext& context, std::string& error);

// True for the names of SuiteContext's own fields.
bool IsContextField(std::string_view key);

// The keys of other programs with their values as compact JSON text, in order.
std::vector<std::pair<std::string, std::string>> ForeignFields(const SuiteContext& context);

// Sets (or adds at the end) another program's key to the value given as JSON
// text. Throws std::invalid_argument for one of this program's own field names
// or a value that is not JSON.
void SetForeignField(SuiteContext& context, const std::string& key, std::string_view jsonValue);

}  // namespace suite
