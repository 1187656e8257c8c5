// The start of a connection's input: a request head, too few bytes, or a refusal; never more.

#include "httpserver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const tolvin::devserver::HttpHead head = tolvin::devserver::readHttpHead(input);
    if (head.headSize > input.size() || head.bodyLength < 0)
        std::abort();
    return 0;
}
