#pragma once

// Runs a step of the test at a moment that no check made before it can see: right before a
// connection opens its file; right after a connection took its key, before the library's first
// read of the file; or right before a connection runs a statement. The program's own calls of
// sqlite3_key and sqlite3_exec land on the stand-ins below, which run the step given, once, and
// pass the call on to the library. Include it in one source file of a test program, which needs the
// library's C API with its key calls (link PkgConfig::SQLCIPHER and define SQLITE_HAS_CODEC).
#include <QByteArray>

#include <sqlite3.h>

#include <dlfcn.h>

#include <functional>
#include <utility>

inline std::function<void()> beforeNextOpen;
inline std::function<void()> afterNextKey;

// The step, and the start of the statement it comes before.
inline std::function<void()> beforeNextStatement;
inline QByteArray statementStart;

namespace libraryHooks {
template <typename Function> Function library(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace libraryHooks

extern "C" int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* layer) {
    using Open = int (*)(const char*, sqlite3**, int, const char*);
    static const auto open = libraryHooks::library<Open>("sqlite3_open_v2");
    if (beforeNextOpen)
        std::exchange(beforeNextOpen, {})();
    return open(name, db, flags, layer);
}

extern "C" int sqlite3_key(sqlite3* db, const void* key, int bytes) {
    using Key = int (*)(sqlite3*, const void*, int);
    static const auto key_ = libraryHooks::library<Key>("sqlite3_key");
    const int result = key_(db, key, bytes);
    if (afterNextKey)
        std::exchange(afterNextKey, {})();
    return result;
}

extern "C" int sqlite3_exec(sqlite3* db, const char* sql,
                            int (*callback)(void*, int, char**, char**), void* argument,
                            char** error) {
    using Exec = int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
    static const auto exec = libraryHooks::library<Exec>("sqlite3_exec");
    if (beforeNextStatement && sql && QByteArray(sql).startsWith(statementStart))
        std::exchange(beforeNextStatement, {})();
    return exec(db, sql, callback, argument, error);
}
