#pragma once

// The library's own file layer under another name, with one difference: it never opens a
// write-ahead log ("-wal"). This program never writes one, yet the library reads any "-wal" it
// finds beside a file as the file's own, at every read, and copies its pages into the file when
// a connection that may write closes. Through this layer a file with a "-wal" beside it fails to
// open or read (SQLITE_CANTOPEN), and nothing of the "-wal" ever reaches the file.
namespace NoWalFiles {

// The layer's name, for sqlite3_open_v2; the layer is registered at the first call.
const char* name();

} // namespace NoWalFiles
