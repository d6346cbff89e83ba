// Compiled by the ctest result_nodiscard: a discarded result must not
// compile under -Werror=unused-result, a used one must.

#include "protocol/basic_result.h"

#include <string>

namespace {

varek::BasicResult<void, std::string> step() {
    return varek::BasicResult<void, std::string>::success();
}
varek::BasicResult<int, std::string> count() {
    return varek::BasicResult<int, std::string>::success(1);
}

} // namespace

int main() {
#ifdef RESULT_DISCARDED
    step();
    count();
    return 0;
#else
    return step().ok() && count().valueOr(0) == 1 ? 0 : 1;
#endif
}
