#include "store/NoWalFiles.h"

#include <sqlite3.h>

#include <mutex>

namespace NoWalFiles {

namespace {

sqlite3_vfs* base = nullptr;
sqlite3_vfs layer;

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (flags & SQLITE_OPEN_WAL) {
        // Tells the library there is nothing to close.
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return base->xOpen(base, name, file, flags, outFlags);
}

} // namespace

const char* name() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        base = sqlite3_vfs_find(nullptr);
        // Everything else is the default layer's, its data and sizes included.
        layer = *base;
        layer.pNext = nullptr;
        layer.zName = "pellwick-no-wal";
        layer.xOpen = openFile;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

} // namespace NoWalFiles
