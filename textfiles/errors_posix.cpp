#include "textfiles/errors.h"

namespace quendrova::detail {

// The system's codes are errno values here.
const char16_t* germanSystemReason(int code) { return germanErrnoReason(code); }

}  // namespace quendrova::detail
