#pragma once

#include "error.h"

namespace tolvin {

// A native operation that failed, carrying the platform's own message. Only the operations that
// raise (saving a file inside the shell) let it reach their callers.
class BridgeError : public Error
{
public:
    using Error::Error;
};

} // namespace tolvin
