// The date-order scan on any text and date: runs hold only ASCII digits, and
// the order found is one of the seven codes.
#include "clock/date_order.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    const int day = 1 + data[0] % 31, month = 1 + data[1] % 12, year = 1900 + data[2] % 250;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 3),
                                           static_cast<qsizetype>(size - 3));
    const DateRuns runs = scan_date_runs(text);
    for (const QString *run : {&runs.run1, &runs.run2, &runs.run3})
        for (QChar c : *run)
            if (c < u'0' || c > u'9')
                std::abort();
    const int from_runs = date_mode_from_runs(runs, day, month, year, data[0] % 7);
    if (from_runs < -1 || from_runs > 6)
        std::abort();
    const uint8_t mode = detect_date_mode(text, text, day, month, year);
    if (mode > 6)
        std::abort();
    if (mode != 0 && date_mode_label(mode).isEmpty())
        std::abort();
    return 0;
}
