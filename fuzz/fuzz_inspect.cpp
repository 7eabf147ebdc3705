// libFuzzer target: the model inspector over any bytes, as MD3, MD2 or MDL by their first bytes,
// through its checks and both writers; the JSON must parse whatever the file's names hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "inspect/inspect.h"
#include "tests/support/json_value.h"

// Names of an even length lead to an image, the others to nothing: both paths of every writer.
static void fuzz_resolve(void*, const char*, const char* name, uint64_t length, InspectLookup* out) {
    if (length % 2) return;
    out->kind = INSPECT_IMAGE;
    std::snprintf(out->path, sizeof out->path, "%.*s", static_cast<int>(length < 200 ? length : 200), name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InspectHooks hooks{nullptr, fuzz_resolve, nullptr, nullptr, nullptr};
    InspectReport report;
    inspect_model_bytes("fuzz.md3", data, size, &hooks, &report);
    fuzz_check(report.errors >= 0 && report.warnings >= 0 && report.errors + report.warnings == report.check_count);
    InspectText text{}, json{};
    inspect_write_text(&report, &text);
    inspect_write_json(&report, 1, &json);
    if (!json.failed) {
        JsonValue doc;
        fuzz_check(JsonReader::parse(json.data, &doc, nullptr));
    }
    inspect_text_free(&text);
    inspect_text_free(&json);
    inspect_report_free(&report);
    return 0;
}
