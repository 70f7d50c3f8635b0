// TEMPORARY
#include "databank/data.h"
namespace olm {
// Binds the host layer and its code page; other fields start at their defaults.
Data::Data(Env& env) : env_(env), code_page_(env.code_page()) {}
}
