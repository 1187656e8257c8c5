// An uploaded student list, CSV or .xlsx, read into the import preview.

#include "studentimport.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const tolvin::devserver::StudentImport import(file, {});
    (void)import.preview();
    return 0;
}
