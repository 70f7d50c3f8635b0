// The names and small rules that the whole family shares: the file-locations databank and
// its keys, the computer ID that stands for this computer, the source header's word, and
// where a temporary folder is found. Each is written here once.
#pragma once

#include <string>
#include <string_view>

namespace olm {

class Env;

// The file-locations databank and the keys of it that more than one module reads.
inline constexpr std::string_view kFileLocations = "C:\\FileLoc";
inline constexpr std::string_view kTemporaryPathKey = "Temporary path";
inline constexpr std::string_view kStatusKey = "STATUS";
inline constexpr std::string_view kDataVariablesKey = "OLMC Data variables";
inline constexpr std::string_view kPostOfficeInputKey = "OLMC PO Input";

// The computer ID that names this computer wherever a source or destination is given.
inline constexpr std::string_view kThisComputer = "0.0.0.0";
// A blank ID (spaces only, or empty) or "0.0.0.0": this computer.
bool NamesThisComputer(std::string_view computer_id);

// The source header that opens an entry's text: this, the sender's ID and CR LF.
inline constexpr std::string_view kSourceHeader = "SET SOURCE = ";
// Whether the text opens with the header's word ("SET SOURCE", any case).
bool HasSourceHeader(std::string_view text);
// Whether the header's word stands anywhere in the text, any case.
bool MentionsSourceHeader(std::string_view text);

// The temporary folder when "Temporary path" in "C:\FileLoc" is empty: the variables
// OLM, TEMP and TMP in that order, else the application folder. The store and the
// interface files each look it up this way and write it back under that key.
std::string TemporaryFolderFromEnvironment(Env& env);

}  // namespace olm
