// TEMPORARY: empty bodies of the store operations not written yet, so the tree links
// while they are built one file at a time.
#include "databank/data.h"

namespace olm {

int32_t Data::NextFreeSerial(std::string_view, std::string_view) { return 1; }
void Data::AppendSerial(std::string_view, std::string_view, std::string_view) {}
void Data::SimpleAddSerial(std::string_view, std::string_view, std::string_view, int32_t) {}
std::string Data::FindSerial(std::string_view, std::string_view, std::string_view) { return {}; }
int32_t Data::FindSerialNumber(std::string_view, std::string_view, std::string_view) { return 0; }
void Data::RemoveSerial(std::string_view, std::string_view, std::string_view) {}
void Data::RemoveSerialNumber(std::string_view, std::string_view, int32_t) {}
void Data::RemoveAllSerials(std::string_view, std::string_view) {}
LineEntry Data::QueryByLineNumber(std::string_view, int32_t) { return {}; }
int32_t Data::NumberOfLines(std::string_view) { return 0; }

}  // namespace olm
