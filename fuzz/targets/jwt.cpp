// Tokens as a caller may send them: the input is a payload to sign, a zero byte, and bytes to append
// to the signed token. Only the token exactly as signed may pass.

#include "jwt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray payload = split < 0 ? input : input.left(split);
    const QByteArray suffix = split < 0 ? QByteArray() : input.mid(split + 1);
    const tolvin::devserver::Jwt jwt("fuzzing-secret-of-at-least-32-bytes!");
    const QByteArray token = jwt.signPayload(payload) + suffix;
    tolvin::devserver::Jwt::Failure failure = tolvin::devserver::Jwt::Failure::None;
    const auto claims = jwt.verify(token, 0, &failure);
    if (claims && !suffix.isEmpty())
        std::abort();
    // The same bytes alone, as an untrusted token, are read without harm.
    [[maybe_unused]] const auto alone = jwt.verify(input, 0);
    return 0;
}
