// A REST query string: every parameter read as the service would, each error a RestError.

#include "querygrammar.h"

#include <cstddef>
#include <cstdint>

using namespace tolvin::devserver;

// Each value goes to the reader its key names, and any other key, such as "limit", is read as a
// filter on the column of that name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const auto& [key, value] : grammar::parseQuery(raw)) {
            // Caught per parameter, so a malformed select still leaves the order after it to be
            // read. The outer catch is for parseQuery refusing the string as a whole; any other
            // exception escapes and ends the run.
            try {
                if (key == QLatin1String("select"))
                    (void)grammar::parseSelect(value);
                else if (key == QLatin1String("order"))
                    (void)grammar::parseOrder(value);
                else if (key == QLatin1String("columns") || key == QLatin1String("on_conflict"))
                    (void)grammar::parseColumnList(value);
                else
                    (void)grammar::parseFilter(key, value);
            } catch (const RestError&) {
            }
        }
    } catch (const RestError&) {
    }
    return 0;
}
