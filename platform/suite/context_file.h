// The suite context file: one JSON object whose keys are the field names.
//
// Keys of other suite programs travel through this program untouched: they are
// kept, with their values as the JSON text they were written as and their
// places in the key order, in SuiteContext::asRead and put back when the
// context is written. Texts are code page 437 bytes inside the program and
// UTF-8 in the file, byte-exact for all 256 byte values.
#pragma once

#include <cstddef>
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
// Fields that are missing take their zero values. Text nested deeper than 512
// levels is refused before anything else is done with it.
std::optional<SuiteContext> DecodeContext(std::string_view json, std::string_view fileName, std::string& error);

// The context as JSON text: the keys of `asRead` in their order, with this
// program's fields put in where they were found and the missing ones appended
// in the suite's order, one key per line.
std::string EncodeContext(const SuiteContext& context);

// The largest context file that is read: far above any real context (a zone
// table of 10 x 10 x 10 makes a few kilobytes), and low enough that a wrong file
// cannot take the memory of the machine.
inline constexpr std::size_t kMaxContextBytes = 16 * 1024 * 1024;

// Reads and decodes a context file. Its path is resolved first (symbolic links
// followed, once) and the context remembers the file it came from in
// SuiteContext::file. Only a regular file of at most kMaxContextBytes is read;
// a directory, a device, a pipe or a larger file is an error at once, without
// waiting for a writer. An unreadable file is an error too. Errors name `path`
// as given.
std::optional<SuiteContext> ReadContextFile(const std::string& path, std::string& error);

// Encodes the context and replaces the file atomically (see atomic_file.h); to
// write the file a context was read from, pass SuiteContext::file.
bool WriteContextFile(const std::string& path, const SuiteContext& context, std::string& error);

// True for the names of SuiteContext's own fields.
bool IsContextField(std::string_view key);

// The keys of other programs with their values as compact JSON text, in order.
std::vector<std::pair<std::string, std::string>> ForeignFields(const SuiteContext& context);

// Sets (or adds at the end) another program's key to the value given as JSON
// text, which is kept as written (blanks between tokens dropped). Throws
// std::invalid_argument for one of this program's own field names or a value
// that is not JSON.
void SetForeignField(SuiteContext& context, const std::string& key, std::string_view jsonValue);

}  // namespace suite
