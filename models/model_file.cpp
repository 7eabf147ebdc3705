// Opening a model file, shared by the MD2, MDL and MD3 loaders.
#include "models/model_file.h"

#include "base/log.h"

bool model_file_read(const char* path, FileData* file) {
    const FileReadResult read = file_read_all(path, file);
    if (read == FILE_READ_CANNOT_OPEN) {
        log_error("model %s open faild", path);
        return false;
    }
    if (read != FILE_READ_OK) {
        log_error("model %s %s", path, file_read_reason(read));
        return false;
    }
    log_printf("\n%s -----------------------------\n", path);
    return true;
}
